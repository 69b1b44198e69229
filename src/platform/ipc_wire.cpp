/*
 * Turns requests and replies into flat byte strings and back. The decoders keep no state between
 * calls: each call looks at all the bytes gathered so far and either gives a verdict or says in
 * `needed` how many bytes in total to gather before calling again. A reader that never gathers
 * more than `needed` stops at the message's end.
 */
#include "platform/ipc_wire.h"

#include <algorithm>
#include <cstring>

namespace kvelo {
namespace {

// Overwrites bytes already in the string, so the caller must size it first. memcpy keeps the host
// byte order and needs no alignment.
template <typename T>
void Put(std::string& bytes, std::size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Does no bounds check: callers make sure that at + sizeof(T) bytes are there.
template <typename T>
T Get(std::string_view bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

}  // namespace

std::optional<std::string> EncodeRequest(const IpcMessage& message) {
  if (message.payload.size() > kMaxPayload) return std::nullopt;
  // An empty payload goes out under the plain magic, because DecodeRequest rejects a payload
  // length of 0.
  const bool withPayload = !message.payload.empty();
  std::string bytes(kRequestHeaderSize + (withPayload ? kPayloadLengthSize : 0), '\0');
  Put<std::uint32_t>(bytes, 0, withPayload ? kPayloadRequestMagic : kRequestMagic);
  Put<std::uint32_t>(bytes, 4, static_cast<std::uint32_t>(message.kind));
  Put<std::int64_t>(bytes, 8, message.param);
  Put<std::int64_t>(bytes, 16, message.param2);
  if (withPayload) {
    Put<std::uint32_t>(bytes, kRequestHeaderSize,
                       static_cast<std::uint32_t>(message.payload.size()));
    bytes += message.payload;
  }
  return bytes;
}

DecodedRequest DecodeRequest(std::string_view bytes) {
  DecodedRequest decoded;
  if (bytes.size() < 4) return decoded;
  const auto magic = Get<std::uint32_t>(bytes, 0);
  if (magic != kRequestMagic && magic != kPayloadRequestMagic) {
    decoded.status = WireStatus::kInvalid;
    return decoded;
  }
  // The total grows as more becomes known. For a payload of 10 bytes, `needed` is 24 at first, 28
  // once the magic is read, and 38 once the length is read.
  std::size_t total = kRequestHeaderSize;
  std::size_t payloadSize = 0;
  if (magic == kPayloadRequestMagic) {
    total += kPayloadLengthSize;
    if (bytes.size() >= total) {
      payloadSize = Get<std::uint32_t>(bytes, kRequestHeaderSize);
      // Checked before the length enters the total, so a reader is never told to gather an
      // oversized payload.
      if (payloadSize > kMaxPayload) {
        decoded.status = WireStatus::kTooLarge;
        return decoded;
      }
      // A payload message says it has a payload: an empty one is malformed.
      if (payloadSize == 0) {
        decoded.status = WireStatus::kInvalid;
        return decoded;
      }
      total += payloadSize;
    }
  }
  if (bytes.size() < total) {
    decoded.needed = total;
    return decoded;
  }
  if (bytes.size() > total) {
    decoded.status = WireStatus::kInvalid;
    return decoded;
  }
  decoded.status = WireStatus::kComplete;
  decoded.needed = total;
  decoded.message.kind = static_cast<IpcMessageKind>(Get<std::uint32_t>(bytes, 4));
  decoded.message.param = Get<std::int64_t>(bytes, 8);
  decoded.message.param2 = Get<std::int64_t>(bytes, 16);
  if (payloadSize > 0)
    decoded.message.payload.assign(bytes.substr(kRequestHeaderSize + kPayloadLengthSize));
  return decoded;
}

std::string EncodeReply(const IpcReply& reply) {
  std::uint32_t magic = kReplyMagic;
  if (reply.status == IpcReplyStatus::kBusy) magic = kBusyReplyMagic;
  if (reply.status == IpcReplyStatus::kRefused) magic = kRefusedReplyMagic;
  const bool answered = reply.status == IpcReplyStatus::kAnswered;
  // The cut counts bytes: a text of 70000 goes out as its first 65536. Busy and refused replies
  // get zero length and result, as DecodeReply demands.
  const std::size_t textSize = answered ? std::min(reply.text.size(), kMaxReplyText) : 0;
  std::string bytes(kReplyHeaderSize, '\0');
  Put<std::uint32_t>(bytes, 0, magic);
  Put<std::uint32_t>(bytes, 4, static_cast<std::uint32_t>(textSize));
  Put<std::int64_t>(bytes, 8, answered ? reply.result : 0);
  bytes.append(reply.text, 0, textSize);
  return bytes;
}

DecodedReply DecodeReply(std::string_view bytes) {
  DecodedReply decoded;
  if (bytes.size() < kReplyHeaderSize) return decoded;
  const auto magic = Get<std::uint32_t>(bytes, 0);
  const auto textSize = Get<std::uint32_t>(bytes, 4);
  IpcReplyStatus status;
  switch (magic) {
    case kReplyMagic:
      status = IpcReplyStatus::kAnswered;
      break;
    case kBusyReplyMagic:
      status = IpcReplyStatus::kBusy;
      break;
    case kRefusedReplyMagic:
      status = IpcReplyStatus::kRefused;
      break;
    default:
      decoded.status = WireStatus::kInvalid;
      return decoded;
  }
  // Busy and refused replies carry neither a result nor a text.
  const bool empty = textSize == 0 && Get<std::int64_t>(bytes, 8) == 0;
  if (textSize > kMaxReplyText || (status != IpcReplyStatus::kAnswered && !empty)) {
    decoded.status = WireStatus::kInvalid;
    return decoded;
  }
  // The header alone settles the size: a text of 5 bytes gives a total of 21.
  const std::size_t total = kReplyHeaderSize + textSize;
  if (bytes.size() < total) {
    decoded.needed = total;
    return decoded;
  }
  if (bytes.size() > total) {
    decoded.status = WireStatus::kInvalid;
    return decoded;
  }
  decoded.status = WireStatus::kComplete;
  decoded.needed = total;
  decoded.reply.status = status;
  decoded.reply.result = Get<std::int64_t>(bytes, 8);
  // Without a text, substr starts right at the end, which is allowed and gives an empty string.
  decoded.reply.text.assign(bytes.substr(kReplyHeaderSize));
  return decoded;
}

}  // namespace kvelo
