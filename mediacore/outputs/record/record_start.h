// What a start of recording came to. The numbers are the codes the log has always shown.
#pragma once

enum class RecordStart : int {
    Started = 0,
    NoFolder = 1010,           // the channel was given no folder
    NoDisk = 1011,             // no USB disk with a size
    DiskFull = 1012,           // the chosen disk has too little free space
    FolderNotWritable = 1013,  // the record folder cannot be made or written
    WriterFailed = 1015,       // the file's writer did not open
};

// The code as the log shows it.
constexpr int record_start_code(RecordStart result) {
    return static_cast<int>(result);
}
