// JSON answers of E0/E1 commands: the reply object the cloud handlers build, and its sending as an
// "<F" frame followed by the JSON text and the byte 0x61.
//
// A reply goes back to the channel that asked: a PC on either UDP port gets it as a datagram, the
// cloud (and the serial board, which takes no answers) through the cloud publisher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct cJSON;
struct CommandSource;

constexpr size_t kZelJsonTextSize = 102400;
constexpr uint8_t kZelJsonTrailer = 0x61;

// Builds {"data": data (when given), "deviceUuid", "msg", "code": 0} into the JSON text buffer;
// takes ownership of `data`. The text length, 0 when it could not be built.
int zel_json_reply_build(cJSON* data, const char* msg = "success");
// {"deviceUuid", "msg": "success", "code": code}.
int zel_json_code_reply_build(int code, const char* msg = "success");
// The JSON text buffer (terminated) and its length.
const char* zel_json_text();
size_t zel_json_text_length();
// Prepares the answer frame of a JSON reply: cmd, code, sub-code and the length word
// (text length + 1 for the trailer).
void zel_json_answer_set(uint8_t cmd, uint8_t code, uint8_t sub, int text_length);
// Sends the prepared answer frame with the JSON text and the trailer, then clears the text: to the
// source of the request being handled, or to a given source with the address and serial of the
// request it answers.
void zel_json_ack();
void zel_json_ack_to(const CommandSource& to, uint8_t addr, uint8_t serial);
// The record command's answer {"deviceUuid", "msg", "code"} (E0 08 01): with a code to a given
// requester, or now to the current source with code 1 while recording, else 0.
void zel_record_code_ack(int code, const CommandSource& to, uint8_t addr, uint8_t serial,
                         const char* msg = "success");
void zel_record_ack();
// A request as the docs and the tools write it, in hex: "E0 10 15".
std::string zel_request_name(uint8_t cmd, uint8_t group, uint8_t sub);
// A refused remote or cloud request (its command, group and sub-code, the answer's code and
// reason) told in the appliance's story ("remote request E0 01 06 refused (code 1): ..."), each
// text at most once a minute with its count.
void zel_refusal_story(uint8_t cmd, uint8_t group, uint8_t sub, int code, const char* msg);
// "pemo_dax" and the 20 serial characters.
void zel_device_id(char out[29]);
