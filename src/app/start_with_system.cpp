/*
 * Passes the executable path held by Profile() to the platform's autostart functions, which check
 * or change the entry.
 */
#include "app/start_with_system.h"

#include "app/profile.h"
#include "platform/autostart.h"

namespace kvelo {

bool StartWithSystemEnabled() { return AutostartEnabled(Profile().executablePath); }

bool SetStartWithSystem(bool enabled, std::string* error) {
  return SetAutostart(Profile().executablePath, enabled, error);
}

}  // namespace kvelo
