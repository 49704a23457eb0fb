// Test TLS material made with the openssl tool in a temporary folder: a test CA, a server
// certificate for 127.0.0.1 and "localhost" signed by it, and a foreign CA that signed nothing the
// servers use. Files stay until the object goes.
#pragma once

#include <string>

#include "platform/testing/sandbox.h"

class TestTls {
  public:
    TestTls();
    bool ok() const { return ok_; }
    std::string ca_cert() const { return dir_.path() + "/ca.pem"; }
    std::string foreign_ca_cert() const { return dir_.path() + "/foreign_ca.pem"; }
    std::string server_cert() const { return dir_.path() + "/server.pem"; }
    std::string server_key() const { return dir_.path() + "/server.key"; }
    const std::string& folder() const { return dir_.path(); }

  private:
    testing_support::TempDir dir_;
    bool ok_ = false;
};

// Runs a command line in a shell, output to `log`; true on exit status 0. Tests' own helpers only.
bool test_shell(const std::string& command, const std::string& log);
