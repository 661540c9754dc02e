// Placeholder until the capture engine lands: a capture that never opens.
#include "capture/capture.h"
#include "capture/device_choice.h"

namespace velmora {

// Answers the capture calls without recording anything: a start leaves the state at 0 and returns
// 0, a stop leaves it at 2, a device choice is -1 whatever the arguments say, and the list of
// inputs comes back as nothing.
class CaptureEngine {};

CaptureFormat MakeCaptureFormat() noexcept { return CaptureFormat{}; }
CaptureState::CaptureState() = default;
CaptureState::~CaptureState() { StopCapture(*this); }

int StartCapture(const CaptureFormat&, LevelNotifyTarget, CaptureState& capture, int) {
  if (capture.state.load() == 0) return 0;
  capture.state = 0;
  return 0;
}

void StopCapture(CaptureState& capture) { capture.state = 2; }

DeviceChoice ChooseDevice(const std::vector<std::string>&, const InputNameLookup&) {
  return {-1, "Sound input: default"};
}
std::optional<std::vector<SoundInputInfo>> ListSoundInputs(int) { return std::nullopt; }
DeviceChoice ChooseDevice(const std::vector<std::string>& a) { return ChooseDevice(a, {}); }

}  // namespace velmora
