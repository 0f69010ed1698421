// The objects of one run: its console session and its TFTP engine. A front
// end makes one CRunSession for each run (or router check) and hands it to
// the run, whose owner window forwards the session's messages and timers to
// it. Two sessions share nothing, so one process can hold several.
//
// The run sequencer and the router check see a session through IRunSession:
// what they ask of the console and of the transfer, and the forwarding of
// the session's messages. Tests drive them with a scripted session of their
// own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/connect_params.h"
#include "console/router_console.h"
#include "platform/win_types.h"
#include "tftp/tftp_client.h"

class CWnd;

class IRunSession {
 public:
  virtual ~IRunSession() = default;

  // --- the console (see CRouterConsole) ------------------------------------------
  virtual int ConnectConsole(CWnd* pOwner, const ConnectParams& params) = 0;
  virtual void DisconnectConsole() = 0;
  virtual int ReadTftpHost(int& nMode, std::string& strAddress) = 0;
  virtual void GetLocalAddress(std::string& strAddress) = 0;
  virtual int SetTftpHost(int nMode, const std::string& strAddress) = 0;
  virtual void AbortConsoleExchange(int nCode) = 0;
  // The firmware revision the greeting of the last login showed ("3.01.07"),
  // or nullopt when it showed none.
  virtual std::optional<std::string> GetFirmwareRevision() const = 0;

  // --- the transfer (see CTftpClient) ----------------------------------------------
  virtual int StartTransfer(const TftpRequest& request, HWND hOwner) = 0;
  virtual void StepTransfer() = 0;
  virtual std::int16_t GetTransferState() const = 0;
  virtual int GetTransferPercent() const = 0;
  virtual int GetTransferResult() const = 0;
  virtual const std::string& GetTransferPeerErrorText() const = 0;
  virtual void FailTransfer(int nCode) = 0;
  // Every block of the image is acknowledged or the last one is sent: the
  // router may be writing its flash ROM (CTftpClient::IsAwaitingFinalAck).
  virtual bool IsTransferAwaitingFinalAck() const = 0;
  // Blocks in the loop until a message comes when the transfer's next step
  // could do nothing (tftp_step_pacer.h).
  virtual void WaitForTransferActivity() = 0;

  // --- the session's messages on the owner window ---------------------------------
  //   WM_CONSOLE_EVENT (CONSOLE_EVENT_DATA)            -> the console's OnConsoleData
  //   WM_CONSOLE_EVENT / WM_CONSOLE_SOCKET_EVENT
  //     (CONSOLE_EVENT_ERROR, code)                    -> the console's OnConsoleEvent
  //   WM_TFTP_SOCKET_EVENT (TFTP_SOCKET_EVENT_ERROR, code) -> the engine's Fail
  // False for any other message. nCodeToShow gets a console error that no
  // exchange took (else 0): the front end shows it; a local failure (bit
  // 0x8000) has closed the console session first.
  virtual bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, int& nCodeToShow) = 0;
  // A timer of the owner window: TFTP_TIMER_ID to the engine,
  // CONSOLE_REPLY_TIMER_ID to the console. False for other ids.
  virtual bool HandleTimer(UINT_PTR nIDEvent) = 0;
};

class CRunSession : public IRunSession {
 public:
  // A session for a router of the profile's model.
  explicit CRunSession(const DeviceProfile& profile = Zbn30eProfile()) : m_console(profile), m_tftp(profile) {}
  CRunSession(const CRunSession&) = delete;
  CRunSession& operator=(const CRunSession&) = delete;

  CRouterConsole& Console() { return m_console; }
  const CRouterConsole& Console() const { return m_console; }
  CTftpClient& Tftp() { return m_tftp; }
  const CTftpClient& Tftp() const { return m_tftp; }

  int ConnectConsole(CWnd* pOwner, const ConnectParams& params) override;
  void DisconnectConsole() override;
  int ReadTftpHost(int& nMode, std::string& strAddress) override;
  void GetLocalAddress(std::string& strAddress) override;
  int SetTftpHost(int nMode, const std::string& strAddress) override;
  void AbortConsoleExchange(int nCode) override;
  std::optional<std::string> GetFirmwareRevision() const override;

  int StartTransfer(const TftpRequest& request, HWND hOwner) override;
  void StepTransfer() override;
  std::int16_t GetTransferState() const override;
  int GetTransferPercent() const override;
  int GetTransferResult() const override;
  const std::string& GetTransferPeerErrorText() const override;
  void FailTransfer(int nCode) override;
  bool IsTransferAwaitingFinalAck() const override;
  void WaitForTransferActivity() override;

  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, int& nCodeToShow) override;
  bool HandleTimer(UINT_PTR nIDEvent) override;

 private:
  // A console error event: 0 when a waiting exchange took it (or no session
  // was open); else the code to show.
  int TakeConsoleEvent(int nCode);

  CRouterConsole m_console;
  CTftpClient m_tftp;
};
