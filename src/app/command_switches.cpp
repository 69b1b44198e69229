/*
 * Picks the lookup that matches a switch's test kind: exact first argument, or presence anywhere.
 */
#include "app/command_switches.h"

#include "app/command_line.h"

namespace kvelo {

bool SwitchGiven(const CommandSwitch& commandSwitch) {
  return commandSwitch.test == SwitchTest::kFirstArgument
             ? FirstArgumentIs(commandSwitch.text)
             : CommandLineHasSwitch(commandSwitch.text);
}

}  // namespace kvelo
