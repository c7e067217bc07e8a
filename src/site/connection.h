// The site's connections: each accepted socket served request after request by SiteConnection,
// which gives the HTTP library a stream with the site's own bounds instead of the library's
// per-read timeouts and unbounded header lists.
//
// Bounds, per request: the whole request head (request line and headers) within `head_timeout`
// from its first byte, at most `max_head_bytes` and `max_header_lines` (else 431 and the connection
// closes); the body within `body_timeout` after the head (else 408 and the connection closes);
// between requests a keep-alive connection is closed after `idle_timeout`, and at once when the
// server stops. A slow client therefore holds a worker for a bounded time whatever its pace.
//
// TLS: with a TlsContext the connection does the handshake (within head_timeout) and every byte
// goes through it.
//
// Thread rules: a SiteConnection belongs to the worker thread that serves it. TlsContext is
// immutable after construction and shared by every connection.
#ifndef TARNBECK_SITE_CONNECTION_H_
#define TARNBECK_SITE_CONNECTION_H_

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace tarnbeck::site {

struct ConnectionLimits {
  std::chrono::milliseconds head_timeout{10000};
  std::chrono::milliseconds body_timeout{30000};
  std::chrono::milliseconds idle_timeout{5000};
  std::chrono::milliseconds write_timeout{10000};
  size_t max_head_bytes = 32 * 1024;
  size_t max_header_lines = 100;
};

class TlsContext {
 public:
  // Loads the certificate chain and the private key (PEM). Throws std::invalid_argument naming the
  // file and OpenSSL's reason when either cannot be used or they do not match.
  TlsContext(const std::string& cert_file, const std::string& key_file);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;
  SSL_CTX* get() const { return ctx_; }

 private:
  SSL_CTX* ctx_ = nullptr;
};

// What the connection knows of the request being served on this thread, for the access log.
struct RequestClock {
  std::chrono::steady_clock::time_point started{};
  bool started_set = false;
};
// The request clock of the calling thread's current request (one per worker thread).
RequestClock& CurrentRequestClock();

class SiteConnection : public httplib::Stream {
 public:
  // `refused` is called for a request this class answers itself (431, 408) with the client address
  // and the status, so the access log has a line for it too.
  SiteConnection(int socket, const ConnectionLimits& limits, const TlsContext* tls, const std::atomic<bool>& stopping,
                 std::function<void(const std::string& client, int status)> refused);
  ~SiteConnection() override;

  // Handshake (TLS), then the next request's first byte within the idle time (head_timeout for the
  // first request). False: close the connection.
  bool Open();
  bool WaitForRequest();
  // Starts the head of the next request (called before the library reads it).
  void BeginRequest();
  // True once the connection answered a request itself or failed: serve no more requests.
  bool finished() const { return finished_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  // A short write (a response's head) is held back and sent with the next write, or before the
  // connection next waits to read or closes; the rest go out at once.
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  int socket() const override { return socket_; }

 private:
  enum class Phase { kHead, kBody };
  // Fills the buffer; false on end of stream, error or the deadline.
  bool Fill(std::chrono::steady_clock::time_point deadline);
  bool WaitFor(short events, std::chrono::steady_clock::time_point deadline) const;
  // Sends all of `size` bytes; false on error or the write deadline.
  bool Send(const char* ptr, size_t size);
  // Sends what write() held back; false when that failed.
  bool Flush();
  void Refuse(int status, std::string_view reason);
  std::chrono::steady_clock::time_point Deadline() const;

  int socket_;
  ConnectionLimits limits_;
  SSL* ssl_ = nullptr;
  const TlsContext* tls_;
  const std::atomic<bool>& stopping_;
  std::function<void(const std::string&, int)> refused_;
  char buffer_[8192];
  size_t begin_ = 0;
  size_t end_ = 0;
  Phase phase_ = Phase::kHead;
  bool finished_ = false;
  bool discard_writes_ = false;
  size_t head_bytes_ = 0;
  size_t head_lines_ = 0;
  int newline_run_ = 0;  // "\n" or "\r\n" seen in a row at the head's end
  std::chrono::steady_clock::time_point head_started_{};
  std::chrono::steady_clock::time_point body_started_{};
  mutable bool timed_out_ = false;  // the last wait ended at its deadline
  // A response's head held back by write() until its body follows, so that a response goes out in
  // one send; sent before the connection waits to read or closes.
  std::string pending_;
  // The peer's and the socket's own address, read once per connection.
  mutable std::string remote_ip_;
  mutable int remote_port_ = -1;
  mutable std::string local_ip_;
  mutable int local_port_ = -1;
};

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_CONNECTION_H_
