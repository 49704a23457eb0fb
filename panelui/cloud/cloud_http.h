// The cloud service's three HTTPS posts (bind code, reset, create-address) over libcurl.
//
// Each post is made only while the MQTT session is online, with the body {"username": client id,
// "password": password}, TLS peer and host-name verification (PEMO_TLS_CA or the system store), a
// 5 s connect and a 10 s total time-out. zel_*_request start the post on a worker thread and return
// at once, so the main loop and its heartbeat never wait for the service; the create-address
// answer reaches the stream address store on the main thread (main_tasks). One post of a kind runs
// at a time; a request while one runs is dropped.
#pragma once

#include <string>

#include "panelui/cloud/cloud_answers.h"

// libcurl's global set-up; once, at start-up before any thread can make a request.
void cloud_http_global_init();

enum class CloudPost { Bind, Reset, CreateAddr };
// The post made on the calling thread: 1 when the transfer succeeded (status 2xx), 0 otherwise
// (offline, no host, transfer failed).
int cloud_post_run(CloudPost kind);
// Posts of any kind still running on workers (tests wait for 0).
int cloud_posts_running();

void zel_bind_request();
void zel_reset_request();
void zel_create_addr_request();
ZelBindInfo zel_bind_info_get();
