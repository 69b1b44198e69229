#pragma once
// Helpers of the channel list widget tests: a user interface that hands the core's change
// notifications to the channel model (as the player's own does), a list loaded from M3U text,
// programme lists made in memory, pictures as bytes, and pixel counting in screenshots.
// Test thread only.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <string>
#include <vector>

#include "app/user_interface.h"
#include "guide/guide_store.h"

namespace kvelo {
class ChannelList;
class ChannelListModel;
}  // namespace kvelo

namespace kvelo::test {

// Shows nothing; the list notifications go to the model, posted work runs at once.
class ModelUi : public UserInterface {
 public:
  void SetModel(ChannelListModel* model) { model_ = model; }
  MessageAnswer ShowMessage(std::string_view, MessageIcon, MessageButtons) override {
    return MessageAnswer::kOk;
  }
  void ShowOsd(int, std::string_view, int) override {}
  void ChannelListChanged(const ChannelList& list) override;
  void ChannelRowsChanged(const ChannelList& list, int first, int last) override;
  void SetReloadCommandEnabled(bool) override {}
  void SwitchToChannel(int, bool) override {}
  void Post(std::function<void()> work) override { work(); }
  void PostAndWait(std::function<void()> work) override { work(); }

  int rowNotifications = 0;

 private:
  ChannelListModel* model_ = nullptr;
};

// Parses the M3U text into the (empty) list; each channel's settings are its playlist's, as
// a load without stored settings leaves them.
void LoadM3u(ChannelList& list, const std::string& text);

// A programme list as the guide store gives it: the header, the programmes, the terminator.
ProgrammeList MakeProgrammes(const std::vector<TProg>& programmes);

// The bytes of a PNG picture of one colour.
QByteArray PngBytes(int width, int height, const QColor& colour);

// Pixels of the rectangle within `tolerance` (per channel) of the colour.
int CountPixels(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 24);

// Saves a screenshot below the artefact folder; returns its path.
std::string SaveArtifact(const QImage& image, const std::string& name);

}  // namespace kvelo::test
