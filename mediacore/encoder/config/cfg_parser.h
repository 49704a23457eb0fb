// The settings-text parser: section headers and "key = value" statements.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <utility>

#include "mediacore/encoder/config/cfg_config_parser.h"
#include "mediacore/encoder/config/config_file.h"

// Parses one text into the settings. Strict (settings.strict_mode set): the first error is
// thrown; otherwise every error is written to stderr after "Error: " and reading goes on. A key
// whose statement fails keeps its value. Safe to call from several threads (one parse runs at a
// time over the process's one key catalogue).
void cfg_parse_text(CfgParser& parser_state, const std::string& text, ConfigFile& settings,
                    std::ostream& out, bool trace);

// Names the text being parsed (a settings file's path, "--set") in the messages that name their
// source, for as long as it lives; the name before it comes back afterwards, after an error too, so
// a later text is never reported under an earlier file's name.
class CfgSourceName {
  public:
    CfgSourceName(CfgParser& state, std::string name)
        : state_(state), kept_(std::move(state.source_name)) {
        state_.source_name = std::move(name);
    }
    ~CfgSourceName() { state_.source_name = std::move(kept_); }
    CfgSourceName(const CfgSourceName&) = delete;
    CfgSourceName& operator=(const CfgSourceName&) = delete;

  private:
    CfgParser& state_;
    std::string kept_;
};

// An error that names the file it was found in (when the parse knows it): a value that does not
// fit its key, or a NUL byte in the text.
class CfgTextError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

void cfg_find_section(ConfigParser& parser, const std::string& name);
void cfg_find_identifier(ConfigParser& parser, const Token& key, Tokens& value);
std::string cfg_suggest_identifier(ConfigParser& parser, const std::string& name);
