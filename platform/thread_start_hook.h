// What a program does when a thread cannot start, besides the console line of thread_start.h: its
// console set-up has the story told (console_copy.h), as a program that cannot start a thread may
// have no console copy to show it.
#pragma once

namespace host {

// Called on the failing thread with the system's reason whenever the console line is said (the
// first failure, then at most once every ten seconds); nullptr for none.
void thread_start_failure_hook(void (*hook)(int error));

}  // namespace host
