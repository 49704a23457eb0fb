// The four RTMP push destinations of the programme stream and their file "rtmp.ini" in the SD
// card's data folder (one URL per line; a USB disk may bring one, copied in at the next load).
//
// A destination is valid only when its URL passes the push URL rule that the engine applies too
// (common/push_url.h) and fits the entry, so the "rtmp://" placeholder, an empty line, a port
// beyond 65535 or a NUL byte never reaches the engine; an entry that holds such a text keeps the
// reason, which the Stream sub-page shows on the row. The in-use flag of a destination that is
// not valid is cleared. In-use flags live in memory only.
//
// Files are handled with plain file I/O below the device root; the copy and the save write a
// temporary file, sync it and rename it over the destination, so the old file stays whole until
// the new one is complete. Console lines show URLs with their stream key masked. A destination
// file (on the USB disk or the card) is read only when it is a regular file of at most
// kStreamIniMaxBytes; a link, FIFO, device or larger file is refused with a log line and nothing
// is copied or changed.
//
// Thread: the table belongs to the main thread (output page, cloud commands, start-up). The page
// and the cloud load through stream_urls_load_start: the disk work runs on the loader thread, and
// the main loop's stream_urls_step puts its result into the table, so a slow or hostile disk never
// holds up the main loop.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/push_url.h"
#include "panelui/engine/engine_requests.h"

constexpr int kStreamUrlCount = 4;
// A destination holds the longest URL the push URL rule takes.
constexpr size_t kStreamUrlMax = kPushUrlMax;
constexpr const char* kStreamUrlPlaceholder = "rtmp://";
// The largest destination file read: four lines of the reader's 1024-byte line buffer.
constexpr size_t kStreamIniMaxBytes = 4096;

struct StreamUrlEntry {
    std::string url = kStreamUrlPlaceholder;
    int valid = 0;
    int in_use = 0;
    // Why the text that was set cannot be pushed to; nullptr when it can or when it was blank.
    const char* problem = nullptr;
};

// Why `text` cannot be a destination (the push URL rule, whose length limit the entry holds), as a
// phrase after "url 2 "; nullptr when it can. A blank text (empty or the
// scheme alone) is no destination rather than a bad one: the caller tells them apart with
// push_url_blank.
const char* stream_url_problem(std::string_view text);

// Every entry "rtmp://", not valid, not in use.
void page_output_stream_urls_reset();
// Copies a USB disk's destination file onto the SD card when a disk holds one, then reads the
// SD card's file into the table (no file: the table stays as it was).
void page_output_stream_ini_load();
// Writes the four URLs to the SD card's file; false when it could not be written (the old file
// then stays as it was).
bool page_output_stream_ini_save();
// Why the last save failed, "<file>: <reason>", as a refused write answers it.
std::string page_output_stream_ini_save_failure();
// True when disk slot 0 holds a disk; copies its file when it has one.
bool page_output_stream_usb_copy();

// What one load read from the disks: `found` when a destination file was read, with its first
// four lines (line feeds removed) in `lines`. Any thread; touches no table.
struct StreamIniRead {
    bool found = false;
    std::string path;  // the file read
    std::vector<std::string> lines;
};
StreamIniRead stream_ini_read();
// Puts a load's result into the table (main thread); nothing changes when nothing was found.
// The file's name and lines are printed when they differ from those printed last: a remote PC
// polling the destinations would otherwise fill the console with the same five lines.
void stream_ini_apply(const StreamIniRead& read);

// Starts a load on the loader thread (one at a time: a start while one runs joins it) and returns
// at once; `done` runs on the main thread in stream_urls_step once the table holds the result.
// While too many wait already, `done` runs at once on the table as it stands.
void stream_urls_load_start(std::function<void()> done = nullptr);
// Main thread, once per pass: applies a finished load and runs its `done`s; true when it did.
bool stream_urls_step();
// True while a load runs or waits to be applied.
bool stream_urls_loading();
// True once a load has put the file into the table since the start-up's reset (also one that
// found no file: the table then holds what the card holds). The table starts empty, so a push
// judged before this would find no destination although the card stores some.
bool stream_urls_loaded();
// Runs `then` on the table as the card holds it: at once when it was loaded, else once a load
// (stream_urls_load_start) has put the file in.
void stream_urls_when_loaded(std::function<void()> then);

void page_output_stream_url_set(int index, const char* text, size_t length);
const char* page_output_stream_url_get(int index);  // "" outside 0-3
int page_output_stream_url_valid(int index);        // 0 outside 0-3
// Why the entry's text cannot be pushed to; nullptr for a valid or blank entry and outside 0-3.
const char* page_output_stream_url_problem(int index);
void page_output_stream_url_enable_set(int index, int on);
int page_output_stream_url_enable_get(int index);  // 0 outside 0-3

// The table as the engine's destination list takes it ("status" is the in-use flag).
std::array<EngineStreamUrl, 4> stream_urls_for_engine();

// One line of the file as an entry takes it: the line feed and the carriage returns before it
// removed; valid when the rest passes stream_url_problem. The text kept is cut at a NUL byte and
// to kStreamUrlMax characters (such a line is not valid, and keeps its reason).
StreamUrlEntry stream_url_from_line(const std::string& line);
// The SD card's file and its second name.
std::string stream_ini_path();

// The one reader of a destination file: its first four lines (each cut to 1023 characters, the
// line feed removed); nullopt when it cannot be opened. Any thread.
std::optional<std::vector<std::string>> stream_ini_read_lines(const std::string& path);
// The table filled from such lines: entries without a line become "rtmp://" and not valid, and an
// entry that is not valid leaves use. Main thread.
void stream_urls_fill(const std::vector<std::string>& lines);

// Operations that nothing calls yet: a detached thread that reads a destination file straight
// from the USB disk ("/run/media/udisk-sda1", else "/run/media/udisk-sda"): the first regular file
// of the disk's top folder named "PEMO_DAX_" followed by a name holding ".ini". Its console lines
// say what it found or why it stopped. It never touches the table: what it read waits for the
// main thread's page_output_stream_local_apply. False when the thread could not be started.
bool page_output_stream_local_start();
// The lines the thread read since the last call (nullopt: none yet); the thread's end also counts
// up stream_local_runs_get, so a caller can tell a run that found nothing.
std::optional<std::vector<std::string>> page_output_stream_local_take();
uint32_t stream_local_runs_get();
// Main thread: fills the table from what the thread read; false when it read nothing.
bool page_output_stream_local_apply();
// The thread's body, run on the calling thread (tests and the starter).
void page_output_stream_local_run();
