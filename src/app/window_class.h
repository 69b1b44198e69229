#pragma once
// The names by which the program's processes find each other: window class names (each a
// message endpoint, see platform/ipc_endpoint.h) and the single-instance mutexes (instance
// locks, see platform/instance_lock.h). All are built from the product identifier
// "KveloPlayer" and the installation's InstanceKey, so independent installations and
// profile folders never see each other.
//
// Every function reads Profile() (settled by the early initialisation) and is thread-safe.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kvelo {

// The window kinds by number.
enum WindowKind : int {
  kWindowParent = 0,              // hidden parent window of the player (taskbar button, tray)
  kWindowMain = 1,                // main window (control panel)
  kWindowVideo = 2,               // video window
  kWindowSettings = 3,            // settings window
  kWindowBackgroundRecorder = 4,  // background recorder
  kWindowBackgroundPlayback = 5,  // background playback window of a recorder
  kWindowAgent = 6,               // agent
};

// "KveloPlayerParWndClass", "KveloPlayerMainWndClass", "KveloPlayerVideoWndClass",
// "KveloPlayerConfigWndClass", "KveloPlayerBgRecWndClass_" + InstanceKey,
// "KveloPlayerBgPlaWndClass", "KveloPlayerAgentWndClass" for kinds 0…6; any other number
// gives "KveloPlayerOtherWndClass".
std::string WindowClassName(int kind);

// The single-instance mutex of the player (kind 1, "KveloPlayerMainWndClass_Mutex_" +
// InstanceKey) and of the agent (kind 6, "KveloPlayerAgentWndClass_Mutex_" + InstanceKey);
// empty for every other kind.
std::string InstanceMutexName(int kind);

// The endpoint name of a window kind: the class name followed by "_" + InstanceKey (the
// background recorder's class name carries the key already). Background recorders run
// side by side, so each adds "." + its process id: see BackgroundRecorderEndpointName.
std::string EndpointName(int kind);
std::string BackgroundRecorderEndpointName(pid_t pid);
// The prefix shared by the endpoints of every background recorder of this installation.
std::string BackgroundRecorderEndpointPrefix();

// "FindWindow" by kind: the endpoint when a process of this user listens on it.
std::optional<std::filesystem::path> FindWindowEndpoint(int kind);

}  // namespace kvelo
