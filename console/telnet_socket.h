// The TELNET connection to the router's console: the console transport that
// the session uses. The socket underneath (CConsoleSocket) only moves bytes;
// the TELNET byte handling is the codec's (CTelnetCodec). This class joins
// them: it reads one batch (at most 80 bytes) per data-ready notification,
// sends the opening block before the replies to the first batch, and hands
// each batch's text to the event owner:
//   WM_CONSOLE_EVENT (1, 0)             sent: a batch left text
//   WM_CONSOLE_EVENT (2, ERR_TELNET_RECV) sent: reading failed
//   WM_CONSOLE_EVENT (2, ERR_TELNET_SEND) sent: sending the replies failed
//   WM_CONSOLE_EVENT (2, ERR_SERVER_CLOSED) posted: the router closed
// plus the socket errors of CConsoleSocket (a reset connection included).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/console_socket.h"
#include "console/console_transport.h"
#include "console/telnet_codec.h"

// The connection number the console transport opens its socket with.
constexpr int CONSOLE_CONNECTION_NUMBER = 3;

class CTelnetSocket : public CConsoleSocket, public IConsoleTransport {
 public:
  CTelnetSocket();
  ~CTelnetSocket() override;

  // Opens the connection to the console port. When already open: with
  // nReopen other than 1 nothing changes; with 1 the old connection is
  // closed first. Returns 0 or the error of CConsoleSocket::Connect.
  int Open(int nConnection, int nReopen, const std::string& address, HWND owner);
  // Closes the connection when nConnection is the number given to Open.
  // Nothing reaches the owners afterwards.
  void Disconnect(int nConnection);

  // --- the console transport ----------------------------------------------
  // Open with CONSOLE_CONNECTION_NUMBER, no reopen; port 0 keeps the port
  // set with SetPort.
  int OpenConsole(const std::string& address, unsigned port, HWND owner) override;
  // Disconnect with CONSOLE_CONNECTION_NUMBER.
  void CloseConsole() override;
  // 0, or ERR_TELNET_SEND when the bytes cannot be sent. The bytes go out
  // as they are.
  int SendText(const void* bytes, int length) override;
  // The text of the current batch (NUL-terminated). Valid while the owner
  // handles WM_CONSOLE_EVENT (1, 0); the next batch overwrites it.
  int GetTextCount() const override { return m_codec.GetTextCount(); }
  const char* GetText() const override { return m_codec.GetText(); }
  void GetLocalAddress(std::string& address) override { CConsoleSocket::GetLocalAddress(address); }
  bool WasRefused() const override { return GetConnectError() == WSAECONNREFUSED; }

  // Decodes one received batch, sends its replies in one piece and hands the
  // text on. A sequence cut by the end of the batch is kept and completed by
  // the next batch.
  void ProcessBatch(const std::uint8_t* bytes, int length);

  int GetOpenFlag() const { return m_bOpen; }
  int GetState() const { return m_nState; }
  // The byte handling: the replies of the last batch and the option records.
  const CTelnetCodec& GetCodec() const { return m_codec; }

  // The port Open connects to (CONSOLE_TELNET_PORT unless a test moves it).
  void SetPort(unsigned port) { m_nPort = port; }

 protected:
  void OnReceive(int nErrorCode) override;
  void OnSend(int nErrorCode) override;
  void OnConnect(int nErrorCode) override;
  void OnClose(int nErrorCode) override;

  void SetState(int state) { m_nState = state; }
  void SendToEventOwner(WPARAM wParam, LPARAM lParam);

  int m_bOpen = 0;
  int m_nState = TELNET_CLOSED;
  int m_nConnection = 0;
  HWND m_hEventOwner = 0;
  CTelnetCodec m_codec;
  unsigned m_nPort = CONSOLE_TELNET_PORT;
  // False once the object is destroyed: an owner that handles a message sent
  // from a notification may delete the socket before the send returns.
  std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};
