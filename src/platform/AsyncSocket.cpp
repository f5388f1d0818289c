/*
 * Supplies the base socket's default error texts and its fallback for a socket without TLS.
 */
#include "platform/AsyncSocket.h"

std::string TAsyncSocket::ErrorText(int error) const
{
  // Each listed number maps to a fixed English phrase; 0 reads "No error", and any other number
  // falls to "Socket error".
  switch (error) {
    case 0: return "No error";
    case SocketError::Cancelled: return "Operation cancelled";
    case SocketError::AccessDenied: return "Permission denied";
    case SocketError::InvalidArgument: return "Invalid argument";
    case SocketError::NotSupported: return "Operation not supported";
    case SocketError::NetworkDown: return "Network is down";
    case SocketError::NetworkUnreachable: return "Network is unreachable";
    case SocketError::ConnectionAborted: return "Connection aborted";
    case SocketError::ConnectionReset: return "Connection reset by peer";
    case SocketError::NoBuffers: return "No buffer space available";
    case SocketError::TimedOut: return "Connection timed out";
    case SocketError::ConnectionRefused: return "Connection refused";
    case SocketError::HostUnreachable: return "No route to host";
    case SocketError::HostNotFound: return "Host not found";
    case SocketError::TlsFailed: return "Secure connection failed";
    default: return "Socket error";
  }
}

void TAsyncSocket::StartTls(const std::string&)
{
  // The handshake fails at once: OnTlsDone runs inside this call with NotSupported, and nothing
  // runs when no handler is set.
  if (OnTlsDone) OnTlsDone(SocketError::NotSupported);
}
