// mkdir -p: makes a folder and every missing folder above it, one level at a time.
#pragma once

#include <sys/types.h>

#include <string>

// Why a make failed: the errno and the level that could not be made.
struct FolderError {
    int code = 0;
    std::string folder;
};

// Makes every missing level of `path` (absolute or relative; repeated and trailing slashes are
// fine) with `mode`, a level that is already there being accepted. The first `keep` characters are
// left alone: the levels up to there belong to someone else (a device root) and must exist. True
// only when `path` is a folder afterwards; otherwise `error` (when given) says why and where.
bool make_folders(const std::string& path, mode_t mode = 0755, FolderError* error = nullptr,
                  std::string::size_type keep = 0);

// Makes the folder that `file_path` lives in, as make_folders does. A name without a folder, or
// one in "/", needs nothing made.
bool make_parent_folders(const std::string& file_path, mode_t mode = 0755,
                         FolderError* error = nullptr, std::string::size_type keep = 0);
