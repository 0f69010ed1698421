// Linked into every test program that must run inside its own network
// namespace (tests/netns-run). Such a program may start the upgrade dialog,
// which probes the default router address 192.168.0.1 at once, or bind the
// router's ports. Started by hand outside a namespace, it stops here before
// any test runs, instead of sending anything onto a real network.
#include <ifaddrs.h>
#include <net/if.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The first interface that is up and is not loopback, or "".
std::string NonLoopbackInterfaceUp() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "(interfaces unreadable)";
  std::string found;
  for (const ifaddrs* i = list; i != nullptr && found.empty(); i = i->ifa_next) {
    if ((i->ifa_flags & IFF_UP) != 0 && (i->ifa_flags & IFF_LOOPBACK) == 0) found = i->ifa_name;
  }
  ::freeifaddrs(list);
  return found;
}

const bool g_onlyLoopback = [] {
  std::string name = NonLoopbackInterfaceUp();
  if (!name.empty()) {
    std::fprintf(stderr,
                 "This test program must run where only loopback exists, but interface %s is up.\n"
                 "Run it through tests/netns-run (ctest does).\n",
                 name.c_str());
    std::exit(2);
  }
  return true;
}();

}  // namespace
