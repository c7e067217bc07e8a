// The baseline of the site's load figures: a cpp-httplib server that answers every GET with a fixed
// page, the headers and body a site page sent (as curl saved them), with the threads, listening
// backlog and keep-alive limit the site uses. Whatever it does per request is the HTTP library's own
// cost; scripts/site-load runs it on the same cores as the site and prints the ratios.
//
//   minimal_server --headers HEAD.txt --body BODY.html [--port 0] [--threads 72]
//
// HEAD.txt holds the response head as `curl -D` writes it: the status line, then "Name: value"
// lines; Date, Content-Length, Connection and Keep-Alive are the server's own and are left out.
// Prints "listening on http://127.0.0.1:PORT/" once it listens; stops on SIGINT or SIGTERM.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kListenBacklog = 1024;          // as the site's
constexpr size_t kKeepAliveRequests = 10000;  // as the site's

class Server : public httplib::Server {
 public:
  void WidenBacklog() { ::listen(svr_sock_, kListenBacklog); }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << path << "\n";
    std::exit(2);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string headers_path, body_path;
  int port = 0;
  int threads = 72;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--headers") {
      headers_path = argv[i + 1];
    } else if (flag == "--body") {
      body_path = argv[i + 1];
    } else if (flag == "--port") {
      port = std::atoi(argv[i + 1]);
    } else if (flag == "--threads") {
      threads = std::atoi(argv[i + 1]);
    } else {
      std::cerr << "unknown option " << flag << "\n";
      return 2;
    }
  }
  if (headers_path.empty() || body_path.empty() || threads < 1) {
    std::cerr << "usage: minimal_server --headers HEAD.txt --body BODY.html [--port N] [--threads N]\n";
    return 2;
  }

  const std::string body = ReadFile(body_path);
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type = "text/html";
  int status = 200;
  std::istringstream head(ReadFile(headers_path));
  std::string line;
  bool first = true;
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {  // "HTTP/1.1 200 OK"
      first = false;
      const size_t space = line.find(' ');
      if (space != std::string::npos) status = std::atoi(line.c_str() + space + 1);
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    const std::string key = Lower(name);
    if (key == "date" || key == "content-length" || key == "connection" || key == "keep-alive") continue;
    if (key == "content-type") {
      content_type = value;
      continue;
    }
    headers.emplace_back(std::move(name), std::move(value));
  }

  // SIGINT and SIGTERM are taken by a thread of their own, which stops the server.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  Server server;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  server.set_keep_alive_max_count(kKeepAliveRequests);
  // The listening socket as the site's (SO_REUSEADDR only); each connection without Nagle's delay,
  // as the site sets it, so that the head and the body written apart leave at once.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.set_tcp_nodelay(true);
  server.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
    response.status = status;
    for (const auto& [name, value] : headers) response.set_header(name, value);
    response.set_content(body, content_type);
  });
  const int bound =
      port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound < 0) {
    std::cerr << "cannot listen on port " << port << "\n";
    return 1;
  }
  server.WidenBacklog();
  std::printf("listening on http://127.0.0.1:%d/\n", bound);
  std::fflush(stdout);
  std::thread stopper([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    server.stop();
  });
  server.listen_after_bind();
  stopper.join();
  return 0;
}
