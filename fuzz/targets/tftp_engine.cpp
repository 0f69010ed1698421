// The TFTP transfer engine driven step by step on a manual clock while a
// router stand-in on loopback feeds it datagram sequences chosen by the
// input. Every datagram reaches the engine through its own socket's
// acceptance path (the real receive notification), so datagrams from a
// foreign port or address are offered too.
//
//   byte 0   bit 0: read instead of write; bit 1: "exec" instead of "config"
//            for a read; bit 2: save a read to a scratch file; bits 3-5: the
//            number of blocks a read may store before memory "runs out"
//            (0: no limit)
//   then     operations, each an operation byte and its arguments (below)
//
// After every operation: the state is 0 to 9, the sub-state 0 to 8, the
// percentage 0 to 100 and never falls during a transfer, the retry count
// stays within 4; every datagram the engine sends is a well-formed packet of
// at most 1,024 bytes; a write sends the built-in image's blocks exactly, in
// order, never one before the previous was acknowledged; a write ends
// successfully only after the final block was acknowledged; a step taken
// while the engine says it waits for a message changes nothing. At the end a
// socket failure must bring the engine back to idle in three steps.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "scratch_file.h"
#include "platform/message_loop.h"
#include "platform/window.h"
#include "device/zbn30e_image.h"
#include "tftp/tftp_client.h"

namespace {

// A plain UDP socket on a loopback address.
class CPeerSocket {
 public:
  explicit CPeerSocket(const char* address, unsigned port = 0) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(m_fd >= 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    FUZZ_CHECK(::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
  }
  ~CPeerSocket() { ::close(m_fd); }
  CPeerSocket(const CPeerSocket&) = delete;
  CPeerSocket& operator=(const CPeerSocket&) = delete;

  void SendTo(unsigned port, const std::vector<std::uint8_t>& bytes) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // One waiting datagram, if any.
  bool Receive(std::vector<std::uint8_t>& bytes) const {
    std::uint8_t buf[2048];
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0) return false;
    bytes.assign(buf, buf + n);
    return true;
  }
  unsigned Port() const { return m_port; }

 private:
  int m_fd = -1;
  unsigned m_port = 0;
};

// The engine's owner window, forwarding as the main dialog does.
class CEngineOwner : public CWnd {
 public:
  explicit CEngineOwner(CTftpClient& client) : m_client(client) { CreateHandle(); }
  ~CEngineOwner() override { DestroyHandle(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TIMER && wParam == TFTP_TIMER_ID) m_client.OnTimerExpired();
    if (message == WM_TFTP_SOCKET_EVENT && wParam == 2) m_client.Fail(static_cast<int>(lParam));
    return 0;
  }

 private:
  CTftpClient& m_client;
};

// Lets everything that is ready now run: due timers, queued messages and the
// notifications of sockets with data waiting (a look at the queue does not
// poll the sockets every time).
void Pump() {
  platform::MessageLoop& loop = platform::MessageLoop::Current();
  MSG msg;
  for (;;) {
    loop.CollectReadySockets();
    if (!::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) return;
    do ::AfxPumpMessage();
    while (::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
  }
}

// The engine's socket: the one UDP descriptor the loop watches.
int EngineDescriptor(unsigned* port) {
  for (const pollfd& p : platform::MessageLoop::Current().WatchedDescriptors()) {
    int type = 0;
    socklen_t len = sizeof type;
    if (::getsockopt(p.fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_DGRAM) continue;
    sockaddr_in a{};
    len = sizeof a;
    if (::getsockname(p.fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET) continue;
    *port = ntohs(a.sin_port);
    return p.fd;
  }
  return -1;
}

WORD Word(const std::uint8_t* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }

std::vector<std::uint8_t> Packet(WORD op, WORD number, const std::uint8_t* payload = nullptr, std::size_t n = 0) {
  std::vector<std::uint8_t> v = {static_cast<std::uint8_t>(op >> 8), static_cast<std::uint8_t>(op),
                                 static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)};
  if (n > 0) v.insert(v.end(), payload, payload + n);
  return v;
}


class CEngineRun {
 public:
  CEngineRun(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  void Run() {
    const std::uint8_t flags = Byte();
    m_request.direction = (flags & 1) != 0 ? TFTP_READ : TFTP_WRITE;
    m_request.fileKind = (flags & 1) != 0 && (flags & 2) == 0 ? TFTP_FILE_CONFIG : TFTP_FILE_EXEC;
    m_request.serverAddress = "127.0.0.1";
    if ((flags & 4) != 0) m_client.SetSavePath(fuzz::ScratchFilePath());
    const int limit = (flags >> 3) & 7;
    if (limit != 0) m_client.GetReceivedBlocks().SetBlockLimit(static_cast<std::size_t>(limit));
    m_client.SetServerPort(m_router.Port());
    Start();

    while (m_pos < m_size && m_budget > 0) {
      Operation(Byte());
      Check();
    }
    // A socket failure ends any transfer within three steps.
    m_client.Fail(ERR_TFTP_DEVICE);
    for (int i = 0; i < 3; ++i) Step();
    FUZZ_CHECK(m_client.GetState() == TFTP_IDLE);
    FUZZ_CHECK(EngineDescriptor(&m_nEnginePort) < 0);  // the socket is closed
  }

 private:
  std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

  void Start() {
    const int e = m_client.Start(m_request, m_owner.GetSafeHwnd());
    if (m_bSocketOpen) {
      FUZZ_CHECK(e == ERR_TFTP_OPEN);  // the last transfer's socket is still open
      return;
    }
    FUZZ_CHECK(e == 0 && m_client.GetState() == TFTP_OPEN && m_client.GetPercent() == 0);
    m_nLastPercent = 0;
    m_nLastDataBlock = 0;
    m_nHighestAck = -1;
    m_bFinalAcked = false;
  }

  void Step() {
    --m_budget;
    const std::int16_t before = m_client.GetState();
    // A step the owner may leave out while it waits for a message must
    // really do nothing.
    const bool idleStep = m_client.IsWaitingForEvent();
    const std::int16_t subBefore = m_client.GetSubState();
    const int retriesBefore = m_client.GetRetryCount();
    const WORD blockBefore = m_client.GetBlockNumber();
    m_client.Step();
    if (idleStep) {
      FUZZ_CHECK(m_client.GetState() == before && m_client.GetSubState() == subBefore);
      FUZZ_CHECK(m_client.GetRetryCount() == retriesBefore && m_client.GetBlockNumber() == blockBefore);
    }
    if (before == TFTP_OPEN && m_client.GetState() == TFTP_PREPARE) {
      m_bSocketOpen = true;
      m_nEngineFd = EngineDescriptor(&m_nEnginePort);
      FUZZ_CHECK(m_nEngineFd >= 0);
    }
    if (before == TFTP_CLOSE) {
      m_bSocketOpen = false;
      m_nEngineFd = -1;
    }
    Pump();
    Drain();
  }

  // Offers a datagram to the engine's socket from the router or a stranger
  // and lets the loop deliver it.
  void Offer(const CPeerSocket& from, const std::vector<std::uint8_t>& bytes) {
    if (m_nEngineFd < 0) return;
    // The engine's socket as the loop watches it now.
    unsigned port = 0;
    const int fd = EngineDescriptor(&port);
    if (fd < 0) return;
    if (&from == &m_router && bytes.size() == 4 && Word(bytes.data()) == TFTP_OP_ACK) {
      const int block = Word(bytes.data() + 2);
      if (block > m_nHighestAck) m_nHighestAck = block;
      if (block == IMAGE_BLOCKS) m_bFinalAcked = true;
    }
    from.SendTo(port, bytes);
    // Loopback nearly always delivers before sendto returns, but a busy
    // machine may hand the delivery to a kernel thread: wait until the
    // datagram is there, so that it cannot turn up after the check below.
    FUZZ_CHECK(Readable(fd, 5000));
    Pump();
    // The socket read it at once, whether it took it or dropped it.
    if (StillReady(fd)) ReportUnread(fd);
  }

  static bool StillReady(int fd) { return Readable(fd, 0); }

  // Whether the socket has a datagram (or an error) waiting within the
  // time. libFuzzer's time-out alarm interrupts poll() every few seconds;
  // an interrupted poll() says nothing about the socket, so it is asked
  // again.
  static bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int n;
    while ((n = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) p.revents = 0;
    return n > 0 && p.revents != 0;
  }

  // What the socket holds, for the failure message.
  [[noreturn]] static void ReportUnread(int fd) {
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 0);
    int waiting = -1;
    ::ioctl(fd, FIONREAD, &waiting);
    int error = 0;
    socklen_t len = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
    std::fprintf(stderr, "engine socket still ready after reading: revents 0x%x, %d bytes waiting, error %d\n",
                 static_cast<unsigned>(p.revents), waiting, error);
    ::fuzz::CheckFailed("the engine left a datagram unread", __FILE__, __LINE__);
  }

  // Takes what the engine sent and checks it.
  void Drain() {
    std::vector<std::uint8_t> d;
    while (m_router.Receive(d)) {
      FUZZ_CHECK(d.size() >= 4 && d.size() <= static_cast<std::size_t>(TFTP_MAX_DATAGRAM));
      const WORD op = Word(d.data());
      const WORD number = Word(d.data() + 2);
      if (m_request.direction == TFTP_WRITE) {
        FUZZ_CHECK(op == TFTP_OP_WRQ || op == TFTP_OP_DATA);
        if (op == TFTP_OP_DATA) {
          FUZZ_CHECK(number >= 1 && number <= IMAGE_BLOCKS);
          FUZZ_CHECK(number <= m_nHighestAck + 1);  // never ahead of the acknowledgements
          FUZZ_CHECK(number >= m_nLastDataBlock);
          const TftpBlock* block = GetImageBlock(number);
          FUZZ_CHECK(block != nullptr && d.size() == 4u + static_cast<std::size_t>(block->length));
          FUZZ_CHECK(std::memcmp(d.data() + 4, block->data, d.size() - 4) == 0);
          m_nLastDataBlock = number;
        }
      } else {
        FUZZ_CHECK(op == TFTP_OP_RRQ || op == TFTP_OP_ACK || op == TFTP_OP_ERROR);
        if (op == TFTP_OP_ERROR) {
          FUZZ_CHECK(number == (ERR_TFTP_NO_MEMORY & 0xFFFF));
          FUZZ_CHECK(d.size() == 19 && std::memcmp(d.data() + 4, "Client Error!!", 15) == 0);
        }
      }
      m_last = d;
    }
  }

  void Check() {
    const std::int16_t state = m_client.GetState();
    FUZZ_CHECK(state >= TFTP_IDLE && state <= TFTP_CLOSE);
    FUZZ_CHECK(m_client.GetSubState() >= TFTP_SUB_NONE && m_client.GetSubState() <= TFTP_SUB_SEND_ERROR);
    const int percent = m_client.GetPercent();
    FUZZ_CHECK(percent >= 0 && percent <= 100);
    if (m_request.direction == TFTP_WRITE) {
      FUZZ_CHECK(percent >= m_nLastPercent);
      FUZZ_CHECK(m_client.GetBlockNumber() <= IMAGE_BLOCKS + 1);
    }
    m_nLastPercent = percent;
    FUZZ_CHECK(m_client.GetRetryCount() >= 0 && m_client.GetRetryCount() <= TFTP_MAX_RESENDS);
    FUZZ_CHECK(m_client.GetPeerErrorText().size() <= 512);
    if (state >= TFTP_FINISH || state == TFTP_IDLE) {
      if (m_client.GetResult() == 0 && m_request.direction == TFTP_WRITE) {
        FUZZ_CHECK(m_bFinalAcked && percent == 100);
      }
    }
  }

  void Operation(std::uint8_t op) {
    switch (op % 10) {
      case 0:
        Step();
        break;
      case 1:
        for (int n = Byte() % 16 + 1; n > 0; --n) Step();
        break;
      case 2: {  // a datagram of up to 1,100 bytes from the router
        std::size_t n = ((static_cast<std::size_t>(Byte()) << 8) | Byte()) % 1101;
        n = std::min(n, m_size - m_pos);
        Offer(m_router, std::vector<std::uint8_t>(m_data + m_pos, m_data + m_pos + n));
        m_pos += n;
        break;
      }
      case 3: {  // a short datagram from a foreign port or a foreign address
        const std::uint8_t how = Byte();
        std::size_t n = std::min<std::size_t>(how >> 1, m_size - m_pos);
        Offer((how & 1) != 0 ? m_foreignPort : m_foreignAddress,
              std::vector<std::uint8_t>(m_data + m_pos, m_data + m_pos + n));
        m_pos += n;
        break;
      }
      case 4:  // ACK of the current block, or of one near it
        Offer(m_router, Packet(TFTP_OP_ACK, static_cast<WORD>(m_client.GetBlockNumber() +
                                                              static_cast<std::int8_t>(Byte()) / 32)));
        break;
      case 5: {  // DATA for the current block, 0 to 512 bytes
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(Byte()) * 4, 512);
        std::vector<std::uint8_t> payload(n, static_cast<std::uint8_t>(n));
        Offer(m_router, Packet(TFTP_OP_DATA, m_client.GetBlockNumber(), payload.data(), n));
        break;
      }
      case 6: {  // ERROR with a text from the input
        const WORD code = Byte();
        std::size_t n = std::min<std::size_t>(Byte() % 64, m_size - m_pos);
        Offer(m_router, Packet(TFTP_OP_ERROR, code, m_data + m_pos, n));
        m_pos += n;
        break;
      }
      case 7: {  // time passes
        static constexpr std::int64_t kSteps[] = {1000, TFTP_WAIT_MS, TFTP_FLASH_WAIT_MS};
        const std::uint8_t b = Byte();
        m_clock.Advance(b < 192 ? kSteps[b % 3] : (b - 191) * 1000);
        Pump();
        break;
      }
      case 8:
        if ((Byte() & 1) != 0) {
          Start();
        } else {
          m_client.Fail(ERR_TFTP_DEVICE);
        }
        break;
      default:
        AnswerRounds(Byte());
        break;
    }
  }

  // A well-behaved router for a while: each round answers the engine's last
  // packet, then steps the engine until it sends something new.
  void AnswerRounds(std::uint8_t b) {
    for (int rounds = b + 1; rounds > 0 && m_budget > 0; --rounds) {
      if (m_client.GetState() == TFTP_IDLE) return;
      m_last.clear();
      for (int i = 0; i < 4 && m_last.empty(); ++i) Step();
      if (m_last.size() < 4) continue;
      const WORD op = Word(m_last.data());
      const WORD number = Word(m_last.data() + 2);
      if (op == TFTP_OP_WRQ || op == TFTP_OP_DATA) {
        Offer(m_router, Packet(TFTP_OP_ACK, op == TFTP_OP_WRQ ? 0 : number));
      } else if (op == TFTP_OP_RRQ || op == TFTP_OP_ACK) {
        // Full blocks, and a short one to end the file now and then.
        const std::size_t n = (b & 1) != 0 && rounds % 7 == 0 ? static_cast<std::size_t>(b) : 512;
        std::vector<std::uint8_t> payload(n, static_cast<std::uint8_t>(number));
        Offer(m_router, Packet(TFTP_OP_DATA, op == TFTP_OP_RRQ ? 1 : static_cast<WORD>(number + 1), payload.data(), n));
      }
      Check();
    }
  }

  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
  int m_budget = 20000;  // steps per input, so every input ends quickly

  platform::ManualClock m_clock;
  platform::MessageLoop m_loop{&m_clock};
  CPeerSocket m_router{"127.0.0.1"};
  CPeerSocket m_foreignPort{"127.0.0.1"};
  CPeerSocket m_foreignAddress{"127.0.0.2", m_router.Port()};
  CTftpClient m_client;
  CEngineOwner m_owner{m_client};
  TftpRequest m_request;
  int m_nEngineFd = -1;  // the engine's socket while it is open
  unsigned m_nEnginePort = 0;
  bool m_bSocketOpen = false;
  int m_nLastPercent = 0;
  int m_nLastDataBlock = 0;
  int m_nHighestAck = -1;
  bool m_bFinalAcked = false;
  std::vector<std::uint8_t> m_last;
};

}  // namespace

int FuzzTftpEngine(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  CEngineRun run(data, size);
  run.Run();
  return 0;
}
