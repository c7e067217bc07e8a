/*
 * Serves HTTP requests over one accepted socket, plain or TLS, with the socket made non-blocking
 * so that waiting is done by poll against a deadline. Open comes first and once; then each request
 * takes WaitForRequest, BeginRequest and the library's own calls to read and write. Input passes
 * from Fill through one buffer to read, which watches the request head as it goes by; output
 * passes from write to Send, with short pieces kept in a pending string. A broken limit ends in
 * Refuse, which answers the client itself and marks the connection finished.
 */
#include "site/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tarnbeck::site {
namespace {

using Clock = std::chrono::steady_clock;

// Reports the oldest entry of OpenSSL's per-thread error queue, usually the root cause, and
// empties the rest so that a later SSL_get_error on this thread is not misled by them.
std::string OpenSslReason() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown reason";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 408:
      return "Request Timeout";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Bad Request";
  }
}

// Gives an empty address and port 0 when the socket call fails or the family is neither IPv4 nor
// IPv6. The port arrives in network byte order: the bytes 0x1F 0x90 become 8080.
void AddressOf(int socket, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int got = peer ? getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length)
                       : getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ip.clear();
  port = 0;
  if (got != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

}  // namespace

TlsContext::TlsContext(const std::string& cert_file, const std::string& key_file) {
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (ctx_ == nullptr) throw std::runtime_error("cannot make a TLS context: " + OpenSslReason());
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  // Partial writes let SSL_write report fewer bytes than it was given, which Send adds up in its
  // loop. The moving-buffer mode lets a retried write come from another address as long as the
  // bytes are the same.
  SSL_CTX_set_mode(ctx_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate_chain_file(ctx_, cert_file.c_str()) != 1) {
    std::string reason = OpenSslReason();
    // Freed by hand before each throw, because the destructor does not run for an object whose
    // constructor threw. The reason is read first, while the error queue still holds it.
    SSL_CTX_free(ctx_);
    throw std::invalid_argument("the TLS certificate " + cert_file + " cannot be used: " + reason);
  }
  if (SSL_CTX_use_PrivateKey_file(ctx_, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    std::string reason = OpenSslReason();
    SSL_CTX_free(ctx_);
    throw std::invalid_argument("the TLS key " + key_file + " cannot be used: " + reason);
  }
  if (SSL_CTX_check_private_key(ctx_) != 1) {
    std::string reason = OpenSslReason();
    SSL_CTX_free(ctx_);
    throw std::invalid_argument("the TLS key " + key_file + " does not belong to the certificate " + cert_file + ": " +
                                reason);
  }
}

TlsContext::~TlsContext() { SSL_CTX_free(ctx_); }

RequestClock& CurrentRequestClock() {
  thread_local RequestClock clock;
  return clock;
}

// The limits are copied, but the stopping flag is held by reference and the TLS context by
// pointer, so both must outlive the connection. A null `tls` means plain HTTP.
SiteConnection::SiteConnection(int socket, const ConnectionLimits& limits, const TlsContext* tls,
                               const std::atomic<bool>& stopping,
                               std::function<void(const std::string& client, int status)> refused)
    : socket_(socket), limits_(limits), tls_(tls), stopping_(stopping), refused_(std::move(refused)) {}

SiteConnection::~SiteConnection() {
  // Held-back bytes must leave before the TLS close notice, after which nothing more can be
  // written. The socket itself is not closed here, and SSL_free does not close it either, since
  // SSL_set_fd leaves the descriptor with its owner.
  Flush();
  if (ssl_ != nullptr) {
    SSL_shutdown(ssl_);  // one try: the close notice, without waiting for the peer's
    SSL_free(ssl_);
  }
}

// True means poll reported something, which may also be a hang-up or an error; the read or write
// that follows finds out which. A remainder under one millisecond rounds down to 0 and counts as
// expired. `timed_out_` is only ever set here, so a caller that wants to tell a timeout from a
// failure clears it first.
bool SiteConnection::WaitFor(short events, Clock::time_point deadline) const {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timed_out_ = true;
      return false;
    }
    pollfd entry{socket_, events, 0};
    // The cap keeps the wait within poll's int argument. If it cuts a longer wait short, poll
    // returns 0 and the loop works out the remaining time again.
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000 * 1000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool SiteConnection::Open() {
  const int flags = fcntl(socket_, F_GETFL, 0);
  if (flags < 0 || fcntl(socket_, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  int yes = 1;
  // Headers and body go out in separate writes: without this, Nagle holds the body for the ACK.
  setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  if (tls_ == nullptr) return true;
  ssl_ = SSL_new(tls_->get());
  if (ssl_ == nullptr || SSL_set_fd(ssl_, socket_) != 1) return false;
  // One deadline for the whole handshake, set before the loop, so a peer that sends a byte at a
  // time gains no extra time.
  const Clock::time_point deadline = Clock::now() + limits_.head_timeout;
  for (;;) {
    const int done = SSL_accept(ssl_);
    if (done == 1) return true;
    const int error = SSL_get_error(ssl_, done);
    ERR_clear_error();
    if (error == SSL_ERROR_WANT_READ) {
      if (!WaitFor(POLLIN, deadline)) return false;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      if (!WaitFor(POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
}

bool SiteConnection::WaitForRequest() {
  if (!Flush()) return false;
  // Bytes already in the buffer, or decrypted inside OpenSSL, belong to a request that has begun
  // to arrive. Poll sees only the socket and would wait for data that is already here.
  if (begin_ < end_ || (ssl_ != nullptr && SSL_pending(ssl_) > 0)) return true;
  // A connection that has not sent its first request yet gets the head's time; between requests,
  // the idle time. Checked in slices so that a stopping server closes idle connections at once.
  const Clock::time_point deadline = Clock::now() + limits_.idle_timeout;
  while (!stopping_.load(std::memory_order_relaxed)) {
    const Clock::time_point slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(100));
    if (WaitFor(POLLIN, slice)) return true;
    if (Clock::now() >= deadline) return false;
  }
  return false;
}

// Restarts the per-request counts and the head's clock but leaves the buffer alone, since it may
// already hold the first bytes of this request.
void SiteConnection::BeginRequest() {
  phase_ = Phase::kHead;
  head_bytes_ = 0;
  head_lines_ = 0;
  newline_run_ = 0;
  head_started_ = Clock::now();
  RequestClock& clock = CurrentRequestClock();
  clock.started = head_started_;
  clock.started_set = true;
}

Clock::time_point SiteConnection::Deadline() const {
  return phase_ == Phase::kHead ? head_started_ + limits_.head_timeout : body_started_ + limits_.body_timeout;
}

bool SiteConnection::Fill(Clock::time_point deadline) {
  // Drops whatever the buffer held, so this may be called only once all of it has been consumed.
  // After a failure the buffer is left empty.
  begin_ = end_ = 0;
  for (;;) {
    if (ssl_ != nullptr) {
      const int got = SSL_read(ssl_, buffer_, sizeof buffer_);
      if (got > 0) {
        end_ = static_cast<size_t>(got);
        return true;
      }
      const int error = SSL_get_error(ssl_, got);
      ERR_clear_error();
      if (error == SSL_ERROR_WANT_READ) {
        if (!WaitFor(POLLIN, deadline)) return false;
      } else if (error == SSL_ERROR_WANT_WRITE) {
        if (!WaitFor(POLLOUT, deadline)) return false;
      } else {
        return false;
      }
      continue;
    }
    const ssize_t got = ::recv(socket_, buffer_, sizeof buffer_, 0);
    if (got > 0) {
      end_ = static_cast<size_t>(got);
      return true;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!WaitFor(POLLIN, deadline)) return false;
  }
}

bool SiteConnection::is_readable() const {
  if (begin_ < end_ || (ssl_ != nullptr && SSL_pending(ssl_) > 0)) return true;
  // A held-back answer (an interim 100 Continue) must reach the peer before waiting for its body.
  if (!pending_.empty() && !const_cast<SiteConnection*>(this)->Flush()) return false;
  return !finished_ && WaitFor(POLLIN, Deadline());
}

bool SiteConnection::is_writable() const {
  return !finished_ && WaitFor(POLLOUT, Clock::now() + limits_.write_timeout);
}

ssize_t SiteConnection::read(char* ptr, size_t size) {
  if (finished_ || size == 0) return finished_ ? -1 : 0;
  if (begin_ == end_) {
    // Earlier waits, such as the 100 ms slices of WaitForRequest, may have left the flag set.
    // Without the reset a client that simply hung up would be answered with a 408.
    timed_out_ = false;
    if (!Flush() || !Fill(Deadline())) {
      if (timed_out_) Refuse(408, "");
      finished_ = true;
      return -1;
    }
  }
  size_t count = std::min(size, end_ - begin_);
  if (phase_ == Phase::kHead) {
    for (size_t i = 0; i < count; ++i) {
      const char c = buffer_[begin_ + i];
      ++head_bytes_;
      if (c == '\n') {
        ++head_lines_;
        // Two line ends with nothing but "\r" between them close the head. In "\r\n\r\n" the
        // carriage returns are passed over and the run goes 1, 2; any other character sets it back
        // to 0.
        if (++newline_run_ == 2) {
          phase_ = Phase::kBody;
          body_started_ = Clock::now();
          // Cuts this read off at the head's last byte. What follows stays in the buffer for the
          // next read, which then runs under the body's deadline and is no longer counted.
          count = i + 1;
          break;
        }
      } else if (c != '\r') {
        newline_run_ = 0;
      }
    }
    // The request line and the empty line that ends the head are not headers.
    if (head_bytes_ > limits_.max_head_bytes || head_lines_ > limits_.max_header_lines + 2) {
      Refuse(431, "");
      return -1;
    }
  }
  std::memcpy(ptr, buffer_ + begin_, count);
  begin_ += count;
  return static_cast<ssize_t>(count);
}

namespace {
// A write shorter than this is held back for the next one (a response's head, its body after it).
constexpr size_t kHeldBackBytes = 4096;
// A held-back head and a body up to this size are joined into one send.
constexpr size_t kJoinedBytes = 64 * 1024;
}  // namespace

// With nothing pending, a 300-byte head is held and reported as written; a 20,000-byte body then
// joins it and 20,300 bytes go out together. A 70,000-byte body would pass the joining limit, so
// the head is sent first and the body after it, without a copy. A failure to send held bytes
// therefore shows up only in a later call.
ssize_t SiteConnection::write(const char* ptr, size_t size) {
  if (discard_writes_) return static_cast<ssize_t>(size);
  if (pending_.empty() && size < kHeldBackBytes) {
    pending_.assign(ptr, size);
    return static_cast<ssize_t>(size);
  }
  if (!pending_.empty()) {
    if (pending_.size() + size <= kJoinedBytes) {
      pending_.append(ptr, size);
      return Flush() ? static_cast<ssize_t>(size) : -1;
    }
    if (!Flush()) return -1;
  }
  return Send(ptr, size) ? static_cast<ssize_t>(size) : -1;
}

// The pending bytes are dropped even when sending fails, so they are never sent twice.
bool SiteConnection::Flush() {
  if (pending_.empty()) return true;
  const bool sent = !discard_writes_ && Send(pending_.data(), pending_.size());
  pending_.clear();
  return sent || discard_writes_;
}

bool SiteConnection::Send(const char* ptr, size_t size) {
  // The deadline covers the whole of `size`, not each piece, so a client that reads slowly cannot
  // stretch it.
  const Clock::time_point deadline = Clock::now() + limits_.write_timeout;
  size_t done = 0;
  while (done < size) {
    if (ssl_ != nullptr) {
      // SSL_write takes its length as an int, hence the cap on one call; the loop sends the rest.
      const int sent = SSL_write(ssl_, ptr + done, static_cast<int>(std::min<size_t>(size - done, 1 << 30)));
      if (sent > 0) {
        done += static_cast<size_t>(sent);
        continue;
      }
      const int error = SSL_get_error(ssl_, sent);
      ERR_clear_error();
      if (error == SSL_ERROR_WANT_WRITE) {
        if (!WaitFor(POLLOUT, deadline)) return false;
      } else if (error == SSL_ERROR_WANT_READ) {
        if (!WaitFor(POLLIN, deadline)) return false;
      } else {
        return false;
      }
      continue;
    }
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // by default ends the process.
    const ssize_t sent = ::send(socket_, ptr + done, size - done, MSG_NOSIGNAL);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(POLLOUT, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

void SiteConnection::Refuse(int status, std::string_view) {
  if (finished_) return;
  const std::string body = status == 431 ? "The request's headers are larger than this site accepts.\n"
                                         : "The request did not arrive in time.\n";
  // Anything still held back belongs before this answer on the wire.
  Flush();
  const std::string response =
      "HTTP/1.1 " + std::to_string(status) + " " + std::string(ReasonPhrase(status)) +
      "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n\r\n" + body;
  Send(response.data(), response.size());
  // Set only after the answer is sent. From here write() swallows what the library still produces
  // and reports success, so no second response follows this one.
  discard_writes_ = true;
  finished_ = true;
  if (refused_) {
    std::string ip;
    int port = 0;
    get_remote_ip_and_port(ip, port);
    refused_(ip, status);
  }
}

void SiteConnection::get_remote_ip_and_port(std::string& ip, int& port) const {
  // -1 means not looked up yet. A failed lookup stores port 0 and is not tried again.
  if (remote_port_ < 0) AddressOf(socket_, true, remote_ip_, remote_port_);
  ip = remote_ip_;
  port = remote_port_;
}

void SiteConnection::get_local_ip_and_port(std::string& ip, int& port) const {
  if (local_port_ < 0) AddressOf(socket_, false, local_ip_, local_port_);
  ip = local_ip_;
  port = local_port_;
}

}  // namespace tarnbeck::site
