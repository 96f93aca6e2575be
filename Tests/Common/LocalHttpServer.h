// A web server on 127.0.0.1 for tests of HTTP requests: Python's http.server serving a folder,
// plus paths of its own, by how they start: "/slow" (a 100,000-byte body with its length, sent
// in 1,000-byte pieces every 20 ms), "/nolength" (3,000 bytes without a length), "/chunked"
// (2,500 bytes in chunks), "/port" (the client's port, on a kept-alive connection), "/garbage"
// (no HTTP at all), "/endless" (a body without end), "/stall" (headers, then nothing for a
// minute), and absolute addresses "http://..." as a proxy sees them ("via proxy " and the
// address). The server runs as a child process and is ended with the object.
#pragma once
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kov::test {

class TLocalHttpServer {
public:
    // With a certificate and its key (PEM files) the server speaks HTTPS.
    explicit TLocalHttpServer(const std::string& folder, const std::string& certificate = {},
                              const std::string& key = {})
        : FScheme(certificate.empty() ? "http" : "https")
    {
        static const char kScript[] = R"PY(
import functools, http.server, sys, time
class H(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        if self.path.startswith('/slow'):
            self.send_response(200); self.send_header('Content-Length', '100000'); self.end_headers()
            try:
                for i in range(100):
                    self.wfile.write(b'x' * 1000); self.wfile.flush(); time.sleep(0.02)
            except Exception: pass
        elif self.path.startswith('/nolength'):
            self.protocol_version = 'HTTP/1.0'
            self.send_response(200); self.end_headers(); self.wfile.write(b'y' * 3000)
            self.close_connection = True
        elif self.path.startswith('http://'):
            body = b'via proxy ' + self.path.encode()
            self.send_response(200); self.send_header('Content-Length', str(len(body))); self.end_headers()
            self.wfile.write(body)
        elif self.path.startswith('/chunked'):
            self.protocol_version = 'HTTP/1.1'
            self.send_response(200); self.send_header('Transfer-Encoding', 'chunked'); self.end_headers()
            for i in range(5):
                self.wfile.write(b'%x\r\n' % 500 + b'c' * 500 + b'\r\n')
            self.wfile.write(b'0\r\n\r\n')
        elif self.path.startswith('/port'):
            self.protocol_version = 'HTTP/1.1'
            self.close_connection = False
            body = str(self.client_address[1]).encode()
            self.send_response(200); self.send_header('Content-Length', str(len(body))); self.end_headers()
            self.wfile.write(body)
        elif self.path.startswith('/garbage'):
            self.wfile.write(b'\x00\xffNOT HTTP AT ALL\r\n' * 50); self.close_connection = True
        elif self.path.startswith('/endless'):
            self.protocol_version = 'HTTP/1.0'
            self.send_response(200); self.end_headers()
            try:
                while True:
                    self.wfile.write(b'z' * 65536)
            except Exception: pass
            self.close_connection = True
        elif self.path.startswith('/stall'):
            self.send_response(200); self.send_header('Content-Length', '10'); self.end_headers()
            self.wfile.flush(); time.sleep(60)
        else:
            super().do_GET()
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(H, directory=sys.argv[1]))
s.daemon_threads = True
if len(sys.argv) > 3:
    import ssl
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); ctx.load_cert_chain(sys.argv[2], sys.argv[3])
    s.socket = ctx.wrap_socket(s.socket, server_side=True)
print(s.server_address[1], flush=True)
s.serve_forever()
)PY";
        int out[2];
        if (pipe(out) != 0)
            return;
        FPid = fork();
        if (FPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a test that crashed
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            if (certificate.empty())
                execlp("python3", "python3", "-c", kScript, folder.c_str(), (char*)nullptr);
            else
                execlp("python3", "python3", "-c", kScript, folder.c_str(), certificate.c_str(),
                       key.c_str(), (char*)nullptr);
            _exit(127);
        }
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        int port = 0;
        if (f && std::fscanf(f, "%d", &port) == 1)
            FPort = port;
        if (f)
            std::fclose(f);
    }
    ~TLocalHttpServer()
    {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            int status = 0;
            waitpid(FPid, &status, 0);
        }
    }
    TLocalHttpServer(const TLocalHttpServer&) = delete;
    TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;

    bool Running() const { return FPort > 0; }
    // "http://127.0.0.1:PORT" (or "https://...") followed by path.
    std::string Url(const std::string& path) const
    {
        return FScheme + "://127.0.0.1:" + std::to_string(FPort) + path;
    }

private:
    std::string FScheme;
    pid_t FPid = -1;
    int FPort = 0;
};

}  // namespace kov::test
