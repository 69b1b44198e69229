#pragma once
// The bytes of an endpoint exchange (see ipc_endpoint.h): one request from the client, one
// reply from the server. Pure encoding and decoding, no sockets; every function is
// thread-safe.
//
// Request: magic (u32), kind (u32), param (i64), param2 (i64), all in host byte order (both
// ends are processes of this build on this machine). A message without a payload is exactly
// these 24 bytes under kRequestMagic. A message with a payload uses kPayloadRequestMagic and
// adds its length (u32, at most kMaxPayload) and the payload bytes.
//
// Reply: magic (u32), text length (u32, at most kMaxReplyText), result (i64), the text. The
// magic says how the server took the message: kReplyMagic answered, kBusyReplyMagic busy
// (it could not answer in time: the part that must answer is stalled), kRefusedReplyMagic
// refused (a payload over the limit).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvelo {

enum class IpcMessageKind : std::uint32_t {
  kCommand = 1,     // run menu command number `param`
  kClose = 2,       // close request
  kKeyDown = 3,     // key `param` (virtual-key number) pressed, `param2` = flags
  kKeyUp = 4,       // key `param` released
  kAppCommand = 5,  // application command `param` (media keys and the like)
  kRestore = 6,     // restore from the tray or from minimized and come to the front
  kReadStatus = 7,  // read the status text (the reply's text)
  kPing = 8,        // are you alive? (the reply's result is 1)
  // For the background recorders and the agent: a recording job (the payload is the record
  // description), and a status text the sender reports (the payload is the text).
  kRecordingJob = 9,
  kStatusText = 10,
};

struct IpcMessage {
  // The fixed fields in wire order, so that a message reads {kind, param, param2}.
  IpcMessage(IpcMessageKind kind = IpcMessageKind::kPing, std::int64_t param = 0,
             std::int64_t param2 = 0, pid_t senderPid = 0)
      : kind(kind), param(param), param2(param2), senderPid(senderPid) {}

  IpcMessageKind kind;
  std::int64_t param;
  std::int64_t param2;
  // Filled in by the server from the connection's peer credentials; ignored when sending.
  pid_t senderPid;
  // Optional bytes beside the fixed fields, at most kMaxPayload.
  std::string payload;
};

// How the server took a message.
enum class IpcReplyStatus {
  kAnswered,  // the handler answered: result and text are its answer
  kBusy,      // the handler could not answer in time (result 0, no text)
  kRefused,   // the message was refused (a payload over the limit)
};

struct IpcReply {
  std::int64_t result = 0;
  std::string text;  // at most kMaxReplyText bytes; longer texts are cut
  // Filled in by the client from the server's credentials; ignored when replying.
  pid_t serverPid = 0;
  IpcReplyStatus status = IpcReplyStatus::kAnswered;

  bool Answered() const { return status == IpcReplyStatus::kAnswered; }
};

inline constexpr std::size_t kMaxReplyText = 65536;
inline constexpr std::size_t kMaxPayload = 65536;

inline constexpr std::uint32_t kRequestMagic = 0x4B56454C;         // "KVEL"
inline constexpr std::uint32_t kPayloadRequestMagic = 0x4B564550;  // "KVEP"
inline constexpr std::uint32_t kReplyMagic = kRequestMagic;
inline constexpr std::uint32_t kBusyReplyMagic = 0x4B564542;     // "KVEB"
inline constexpr std::uint32_t kRefusedReplyMagic = 0x4B564552;  // "KVER"
inline constexpr std::size_t kRequestHeaderSize = 24;
inline constexpr std::size_t kPayloadLengthSize = 4;
inline constexpr std::size_t kReplyHeaderSize = 16;

// The request bytes of a message; no value when its payload is over kMaxPayload.
std::optional<std::string> EncodeRequest(const IpcMessage& message);

enum class WireStatus {
  kComplete,  // the bytes hold one whole message (and nothing after it)
  kNeedMore,  // a prefix of a message: `needed` bytes in all are wanted
  kInvalid,   // not a message of this program
  kTooLarge,  // a payload over the limit (refuse it)
};

struct DecodedRequest {
  WireStatus status = WireStatus::kNeedMore;
  std::size_t needed = kRequestHeaderSize;  // total size wanted (kNeedMore)
  IpcMessage message;                       // kComplete only; senderPid stays 0
};

// Decodes the bytes received so far. Never reads past bytes; bytes beyond one whole message
// make it invalid (a client sends one message per connection). Any kind number is accepted
// (the handler decides what it does with one it does not know).
DecodedRequest DecodeRequest(std::string_view bytes);

// The reply bytes; a text over kMaxReplyText is cut, busy and refused replies carry none.
std::string EncodeReply(const IpcReply& reply);

struct DecodedReply {
  WireStatus status = WireStatus::kNeedMore;
  std::size_t needed = kReplyHeaderSize;
  IpcReply reply;  // kComplete only
};
DecodedReply DecodeReply(std::string_view bytes);

}  // namespace kvelo
