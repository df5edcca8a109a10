/*
 * Keeps the process-wide stop flag, set by the signal handler or request_stop and read through
 * stop_requested, and one replaceable key check that does nothing until it is set.
 */
#include "platform/stop_signal.h"

#include <csignal>
#include <initializer_list>
#include <utility>

namespace {

// A handler may write this type; it does nothing else.
volatile std::sig_atomic_t g_stop = 0;
std::function<void()> g_key_check;

extern "C" void on_stop_signal(int) { g_stop = 1; }

}  // namespace

void install_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGHUP, SIGTERM}) sigaction(signal_number, &action, nullptr);
}

bool stop_requested() { return g_stop != 0; }

void request_stop() { g_stop = 1; }

void clear_stop_request() { g_stop = 0; }

void set_stop_key_check(std::function<void()> check) { g_key_check = std::move(check); }

void check_stop_keys() {
  if (g_key_check) g_key_check();
}
