// The stop request of a run: Ctrl-C, a terminal hang-up or a termination
// signal. The signal handlers only set a flag; the program looks at it at
// its safe points and ends cleanly.
#pragma once

#include <functional>

// Installs the handlers for SIGINT, SIGHUP and SIGTERM. Blocking calls are
// restarted after a signal, so file and lock waits never fail half done;
// the key readers poll and notice the flag themselves.
void install_stop_signals();
bool stop_requested();
void request_stop();
// For tests: forget an earlier request.
void clear_stop_request();
// Keys typed at a raw terminal are only seen when someone reads them: the
// terminal presenter looks at them on its draws and sets this check for the
// waits that do not draw (a child program's), which call check_stop_keys.
void set_stop_key_check(std::function<void()> check);
void check_stop_keys();
