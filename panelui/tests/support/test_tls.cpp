/*
 * Builds all certificates in the constructor with one chained shell command, whose exit status
 * becomes ok().
 */
#include "panelui/tests/support/test_tls.h"

#include <cstdlib>

bool test_shell(const std::string& command, const std::string& log) {
    // The parentheses make the redirection cover every command of a chain, not just the last.
    const std::string line = "(" + command + ") >>'" + log + "' 2>&1";
    return std::system(line.c_str()) == 0;
}

TestTls::TestTls() {
    const std::string d = dir_.path();
    const std::string log = d + "/openssl.log";
    // Written first because the final signing step reads it through -extfile.
    dir_.write("server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // The && chain stops at the first failure, leaving ok_ false; the server request is signed
    // last, once ca.pem and ca.key exist.
    ok_ = test_shell("cd '" + d +
                         "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out "
                         "ca.pem -days 2 -subj /CN=pemo-test-ca && "
                         "openssl req -x509 -newkey rsa:2048 -nodes -keyout foreign_ca.key -out "
                         "foreign_ca.pem -days 2 -subj /CN=pemo-foreign-ca && "
                         "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
                         "-subj /CN=localhost && "
                         "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key "
                         "-CAcreateserial -out server.pem -days 2 -extfile server.ext",
                     log);
}
