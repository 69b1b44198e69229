// Fuzz target for the endpoint wire format: any bytes a client may send decode without a
// crash into "need more", "invalid", "too large" or one whole message, never read past what
// was received, and a decoded message encodes back to the same bytes. The same holds for the
// reply bytes a client reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ipc_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  kvelo::DecodedRequest request = kvelo::DecodeRequest(bytes);
  switch (request.status) {
    case kvelo::WireStatus::kNeedMore:
      // Asks for more than it has, and never more than one whole message can be.
      if (request.needed <= size) abort();
      if (request.needed >
          kvelo::kRequestHeaderSize + kvelo::kPayloadLengthSize + kvelo::kMaxPayload)
        abort();
      break;
    case kvelo::WireStatus::kComplete: {
      if (request.needed != size) abort();
      if (request.message.payload.size() > kvelo::kMaxPayload) abort();
      std::optional<std::string> again = kvelo::EncodeRequest(request.message);
      if (!again || *again != bytes) abort();
      break;
    }
    case kvelo::WireStatus::kInvalid:
    case kvelo::WireStatus::kTooLarge:
      break;
  }
  // Every prefix of a whole message asks for more.
  if (request.status == kvelo::WireStatus::kComplete && size > 0 &&
      kvelo::DecodeRequest(bytes.substr(0, size - 1)).status != kvelo::WireStatus::kNeedMore)
    abort();

  kvelo::DecodedReply reply = kvelo::DecodeReply(bytes);
  if (reply.status == kvelo::WireStatus::kNeedMore &&
      (reply.needed <= size || reply.needed > kvelo::kReplyHeaderSize + kvelo::kMaxReplyText))
    abort();
  if (reply.status == kvelo::WireStatus::kComplete) {
    if (reply.reply.text.size() > kvelo::kMaxReplyText) abort();
    if (kvelo::EncodeReply(reply.reply) != bytes) abort();
  }
  return 0;
}
