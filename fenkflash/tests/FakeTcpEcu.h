// A fake ECU on 127.0.0.1 for the link tests: it accepts one connection on
// an ephemeral port and hands it to a handler on its own thread.
#pragma once

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class FakeEcu {
public:
    explicit FakeEcu(std::function<void(int)> handler)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 1);
        socklen_t size = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size);
        port = ntohs(address.sin_port);
        m_thread = std::thread([this, handler] {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client >= 0) {
                handler(client);
                ::close(client);
            }
        });
    }
    ~FakeEcu()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    int port = 0;

private:
    int m_listener = -1;
    std::thread m_thread;
};
