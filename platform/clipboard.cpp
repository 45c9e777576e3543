// The X11 clipboard server. The game's side starts this same program again
// with ZEMBROLA_CLIPBOARD_SERVER set and hands it the text through a pipe;
// that process (caught below before anything else of the program runs) owns
// the clipboard and answers requests for it until another program takes it.
#include "platform/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kServerMark = "ZEMBROLA_CLIPBOARD_SERVER";
constexpr size_t kMaxText = 16u << 20;
constexpr int kStartTimeoutMs = 10000;   // to take the text and the clipboard
constexpr char kReady = 'R';             // the server owns the clipboard

/*---- the game's side ----*/

bool WriteAllWithin(int fd, const char* data, size_t size) {
  while (size > 0) {
    pollfd p{fd, POLLOUT, 0};
    const int r = poll(&p, 1, kStartTimeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || (p.revents & (POLLERR | POLLHUP))) return false;
    const ssize_t n = write(fd, data, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    data += n;
    size -= (size_t)n;
  }
  return true;
}

bool ReadyWithin(int fd) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do r = poll(&p, 1, kStartTimeoutMs);
  while (r < 0 && errno == EINTR);
  char c = 0;
  return r > 0 && read(fd, &c, 1) == 1 && c == kReady;
}

void CloseIf(int fd) {
  if (fd >= 0) close(fd);
}

/*---- the server's side ----*/

// A requestor that goes away mid-answer is no reason to stop.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

bool ReadText(char** text, size_t* size) {
  size_t cap = 65536, used = 0;
  char* data = (char*)malloc(cap);
  if (!data) return false;
  for (;;) {
    if (used == cap) {
      if (cap >= kMaxText) break;
      char* more = (char*)realloc(data, cap * 2);
      if (!more) break;
      data = more;
      cap *= 2;
    }
    const ssize_t n = read(0, data + used, cap - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += (size_t)n;
  }
  *text = data;
  *size = used;
  return true;
}

int Serve() {
  // Nothing of the game's is needed here: its descriptors go, and no folder is held.
  if (close_range(3, ~0u, 0) != 0)
    for (int fd = 3; fd < 4096; fd++) close(fd);
  if (chdir("/") != 0) return 1;
  char* text = nullptr;
  size_t size = 0;
  if (!ReadText(&text, &size)) return 1;
  close(0);

  XSetErrorHandler(IgnoreErrors);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom targets = XInternAtom(display, "TARGETS", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom textAtom = XInternAtom(display, "TEXT", False);
  const Atom plain = XInternAtom(display, "text/plain", False);
  const Atom plainUtf8 = XInternAtom(display, "text/plain;charset=utf-8", False);
  const Atom offered[] = {targets, utf8, textAtom, XA_STRING, plain, plainUtf8};

  // Taking the clipboard wants the server's time: a property change gives it.
  XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  XWindowEvent(display, window, PropertyChangeMask, &event);
  // A game that stopped waiting for us (a very slow start) has gone on
  // without us: taking the clipboard now would take it from whoever has it.
  pollfd waiting{1, POLLOUT, 0};
  if (poll(&waiting, 1, 0) != 1 || (waiting.revents & (POLLERR | POLLHUP))) return 1;
  XSetSelectionOwner(display, clipboard, window, event.xproperty.time);
  if (XGetSelectionOwner(display, clipboard) != window) return 1;
  const ssize_t told = write(1, &kReady, 1);
  close(1);
  if (told != 1) return 1;

  // The text goes in one property. A display without big requests takes
  // about 256 KB at once: a longer text is served by its end, where the
  // last (and for a report the telling) lines of a log are.
  long units = XExtendedMaxRequestSize(display);
  if (units == 0) units = XMaxRequestSize(display);
  const size_t oneRequest = (size_t)units * 4 - 4096;
  const char* served = size > oneRequest ? text + (size - oneRequest) : text;
  const size_t servedSize = size > oneRequest ? oneRequest : size;

  for (;;) {
    XNextEvent(display, &event);
    if (event.type == SelectionClear && event.xselectionclear.selection == clipboard) break;
    if (event.type != SelectionRequest) continue;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;   // refused unless answered below
    const Atom property = request.property != None ? request.property : request.target;
    const bool isText = request.target == utf8 || request.target == textAtom || request.target == XA_STRING ||
                        request.target == plain || request.target == plainUtf8;
    if (request.selection == clipboard && request.target == targets) {
      XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      (const unsigned char*)offered, (int)(sizeof offered / sizeof offered[0]));
      reply.property = property;
    } else if (request.selection == clipboard && isText) {
      const Atom type = request.target == textAtom ? utf8 : request.target;
      XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                      (const unsigned char*)served, (int)servedSize);
      reply.property = property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, (XEvent*)&reply);
    XFlush(display);
  }
  XCloseDisplay(display);
  free(text);
  return 0;
}

// A process started to serve does that and nothing else of the program.
__attribute__((constructor)) void ServeWhenAsked() {
  const char* mark = getenv(kServerMark);
  if (!mark || strcmp(mark, "1") != 0) return;
  _exit(Serve());
}

}  // namespace

bool CLIP_ServeText(const char* text, size_t size) {
  const char* display = getenv("DISPLAY");
  if (!display || !display[0] || !text || size > kMaxText) return false;

  // Everything the child needs is made before the fork: the game may run
  // other threads, so the child only calls what is safe there until it execs.
  size_t count = 0;
  while (environ[count]) count++;
  char** env = (char**)calloc(count + 2, sizeof(char*));
  if (!env) return false;
  static char mark[] = "ZEMBROLA_CLIPBOARD_SERVER=1";
  size_t at = 0;
  for (size_t i = 0; i < count; i++)
    if (strncmp(environ[i], "ZEMBROLA_CLIPBOARD_SERVER=", 26) != 0) env[at++] = environ[i];
  env[at++] = mark;
  static char program[] = "/proc/self/exe";
  char* argv[] = {program, nullptr};

  int toServer[2] = {-1, -1}, fromServer[2] = {-1, -1};
  if (pipe2(toServer, O_CLOEXEC) != 0 || pipe2(fromServer, O_CLOEXEC) != 0) {
    CloseIf(toServer[0]);
    CloseIf(toServer[1]);
    CloseIf(fromServer[0]);
    CloseIf(fromServer[1]);
    free(env);
    return false;
  }
  const pid_t child = fork();
  if (child == 0) {
    // Two forks: the server is nobody's child once the first one ends, so
    // it never becomes the game's zombie and lives on after the game.
    setsid();
    if (fork() != 0) _exit(0);
    dup2(toServer[0], 0);
    dup2(fromServer[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    execve(program, argv, env);
    _exit(127);
  }
  free(env);
  close(toServer[0]);
  close(fromServer[1]);
  bool ok = false;
  if (child > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A server that is gone must not end the game through SIGPIPE.
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous);
    fcntl(toServer[1], F_SETFL, O_NONBLOCK);
    ok = WriteAllWithin(toServer[1], text, size);
    close(toServer[1]);
    toServer[1] = -1;
    sigaction(SIGPIPE, &previous, nullptr);
    ok = ok && ReadyWithin(fromServer[0]);
  }
  CloseIf(toServer[1]);
  close(fromServer[0]);
  return ok;
}
