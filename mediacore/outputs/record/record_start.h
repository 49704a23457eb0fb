// What a start of recording came to. The numbers are the codes the log has always shown.
#pragma once

enum class RecordStart : int {
    Started = 0,
    NoFolder = 1010,           // the channel was given no folder
    NoDisk = 1011,             // no USB disk with a size
    DiskFull = 1012,           // the chosen disk has too little free space
    FolderNotWritable = 1013,  // the record folder cannot be made or written
    WriterFailed = 1015,       // the file's writer did not open
    NoThread = 1016,           // a file writer's or the record monitor's thread could not start
    LeavesRoot = 1017,         // a link (or "..") on the way to the record folder or file leads out
    // Refused before the recorder was asked (the command handler's own checks).
    NoPictures = 2001,        // the programme's encode channel does not run
    InputsNotStarted = 2002,  // an enabled input's encode channel did not start
    // The same two for want of a thread: the system could not start one.
    MainChannelNoThread = 2003,  // encode channel 0 has no thread
    InputsNoThread = 2004,       // an enabled input's encode channel found no thread
};

// The code as the log shows it.
constexpr int record_start_code(RecordStart result) {
    return static_cast<int>(result);
}

// What a person is told when a start came to `result` ("" for a start).
constexpr const char* record_start_reason(RecordStart result) {
    switch (result) {
        case RecordStart::Started:
            return "";
        case RecordStart::NoFolder:
            return "no record folder";
        case RecordStart::NoDisk:
            return "no USB disk";
        case RecordStart::DiskFull:
            return "less than 500 MB free on the USB disk";
        case RecordStart::FolderNotWritable:
            return "the record folder cannot be written";
        case RecordStart::WriterFailed:
            return "the recording file could not be opened";
        case RecordStart::LeavesRoot:
            return "the way to the record folder leaves the device root";
        case RecordStart::NoThread:
            return "no thread could be started for the recording";
        case RecordStart::NoPictures:
            return "encode channel 0 does not run";
        case RecordStart::InputsNotStarted:
            return "the input encode channels did not start";
        case RecordStart::MainChannelNoThread:
            return "encode channel 0 does not run: no thread could be started for it, trying "
                   "again every 3 s";
        case RecordStart::InputsNoThread:
            return "no thread could be started for an input encode channel";
    }
    return "the recording did not start";
}
