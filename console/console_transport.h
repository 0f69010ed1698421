// What the console session needs from the connection to the router's
// console: open it towards an address, send command text, read the text of
// the batch just received, tell this PC's own address on it, and close it.
// The TELNET connection (CTelnetSocket) is one such transport; another
// protocol would be another class behind the same interface.
//
// A transport reports to the owner window given to OpenConsole:
//   WM_CONSOLE_EVENT (CONSOLE_EVENT_DATA, 0)         sent: a batch left text,
//        readable with GetText() while the owner handles the message
//   WM_CONSOLE_EVENT (CONSOLE_EVENT_ERROR, code)     a transport failure
//   WM_CONSOLE_SOCKET_EVENT (CONSOLE_EVENT_ERROR, code)  a socket failure
// and nothing more once CloseConsole() has returned.
#pragma once

#include <string>

#include "console/console_messages.h"
#include "platform/win_types.h"

class IConsoleTransport {
 public:
  virtual ~IConsoleTransport() = default;

  // Starts the connection to the console at the dotted-decimal IPv4
  // address; port 0 means the transport's own port. Returns 0 when it has
  // been started, else the error code (nothing is left open then).
  virtual int OpenConsole(const std::string& address, unsigned port, HWND owner) = 0;
  // Closes the connection. Nothing reaches the owner afterwards.
  virtual void CloseConsole() = 0;
  // Sends the bytes as they are. 0, or the transport's send error.
  virtual int SendText(const void* bytes, int length) = 0;
  // The text of the batch just received (NUL-terminated). Valid while the
  // owner handles WM_CONSOLE_EVENT (CONSOLE_EVENT_DATA); the next batch
  // overwrites it.
  virtual int GetTextCount() const = 0;
  virtual const char* GetText() const = 0;
  // This PC's address on the connection, dotted decimal (empty when not
  // connected).
  virtual void GetLocalAddress(std::string& address) = 0;
  // The connection was refused at once: nothing listens on the console
  // port at the address.
  virtual bool WasRefused() const = 0;
};
