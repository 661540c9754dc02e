// Placeholder until the receiver link lands: a receiver that is never present.
#include "receiver/receiver.h"

namespace velmora {
void TuneReceiver(std::int32_t) {}
void TuneReceiver(HidTransport&, std::int32_t) {}
}  // namespace velmora
