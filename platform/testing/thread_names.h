// The threads of the test's own process by name (/proc/self/task/*/comm), for tests that check a
// thread was started, named or ended.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The name of each thread of this process that runs now.
std::vector<std::string> thread_names();
// How many threads of this process carry `name`.
int threads_named(const std::string& name);

}  // namespace testing_support
