#!/usr/bin/env bash
# .ci/check-layers on small trees: each case is one include in one file; the check must
# refuse exactly the includes against the layering.
set -uo pipefail
check=$1
work=$(mktemp -d /tmp/tessamir-layers-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# expect pass|fail FILE INCLUDE-LINE
expect() {
  local want=$1 file=$2 include=$3 tree output
  tree=$(mktemp -d "$work/tree-XXXXXX")
  mkdir -p "$tree"/{platform,engine,system,cli,update,gui,sim,tests,tools}
  : >"$tree/platform/Error.h"
  mkdir -p "$tree/$(dirname "$file")"
  printf '#pragma once\n%s\n' "$include" >"$tree/$file"
  if output=$("$check" "$tree" 2>&1); then got=pass; else got=fail; fi
  if [ "$got" != "$want" ]; then
    echo "FAILED: $file with '$include': expected $want, got $got"
    echo "$output"
    failures=$((failures + 1))
  fi
}

expect pass engine/Claimants.h    '#include "platform/Error.h"'
expect pass system/Probe.cpp      '#include "engine/Diagnosis.h"'
expect pass cli/Commands.cpp      '#include "system/Probe.h"'
expect pass gui/repair/Window.cpp   '#include "system/Probe.h"'
expect pass gui/repair/Window.cpp   '#include "engine/Diagnosis.h"'
expect pass gui/repair/Window.cpp   '#include <QWidget>'
expect pass sim/Registry.cpp      '#include "platform/Error.h"'
expect pass gui/update/Window.cpp '#include "update/Feed.h"'
expect pass update/Feed.cpp       '#include "platform/Error.h"'
expect pass tools/x/Shots.cpp     '#include "gui/shell/App.h"'
expect pass engine/Verdict.cpp    '#include "Verdict.h"'
expect pass engine/Verdict.cpp    '#include <string_view>'
expect pass tests/cli/x_test.cpp  '#include "gui/repair/Window.h"'
expect fail platform/Files.cpp    '#include "engine/Diagnosis.h"'
expect fail engine/Verdict.cpp    '#include "system/Probe.h"'
expect fail engine/Verdict.cpp    '#include "../system/Probe.h"'
expect fail system/Probe.cpp      '  #  include "cli/Commands.h"'
expect fail system/Probe.cpp      '#include "gui/repair/Window.h"'
expect fail cli/Commands.cpp      '#include "gui/repair/Window.h"'
expect fail gui/repair/Window.cpp   '#include "cli/Commands.h"'
expect fail sim/Registry.cpp      '#include "engine/Inventory.h"'
expect fail update/Feed.cpp       '#include "engine/Inventory.h"'
expect fail update/Feed.cpp       '#include "gui/update/Window.h"'
expect fail update/Feed.cpp       '#include <QString>'
expect fail cli/Commands.cpp      '#include "update/Feed.h"'
expect fail sim/Registry.cpp      '#include "system/process/Child.h"'
expect fail engine/Verdict.cpp    '#include <QString>'
expect fail system/Probe.cpp      '#include <QtCore/QProcess>'

# The rooms of gui/ and system/.
expect pass gui/shell/App.cpp          '#include "gui/repair/Window.h"'
expect pass gui/shell/App.cpp          '#include "gui/update/Window.h"'
expect pass gui/repair/Window.cpp      '#include "gui/changes/ScreenChanges.h"'
expect pass gui/repair/Window.cpp      '#include "gui/widgets/Style.h"'
expect pass gui/repair/Window.cpp      '#include "ReportView.h"'
expect pass gui/changes/ScreenChanges.cpp '#include "gui/widgets/Style.h"'
expect pass system/HostServices.cpp    '#include "system/repair/ChangeRunner.h"'
expect pass system/repair/Listed.cpp   '#include "system/host/PlugInKitExecutor.h"'
expect pass system/repair/Tools.cpp    '#include "system/process/ProcessRunner.h"'
expect pass system/host/Probe.cpp      '#include "system/process/Child.h"'
expect fail gui/repair/Window.cpp      '#include "gui/shell/App.h"'
expect fail gui/repair/Window.cpp      '#include "../shell/App.h"'
expect fail gui/extensions/View.cpp    '#include "gui/repair/Alert.h"'
expect fail gui/help/HelpView.cpp      '#include "gui/update/Window.h"'
expect fail gui/changes/ScreenChanges.cpp '#include "gui/repair/Window.h"'
expect fail gui/widgets/Style.cpp      '#include "gui/changes/ScreenChanges.h"'
expect fail gui/widgets/Style.cpp      '#include "gui/Umbrella.h"'
expect fail gui/stray/Thing.cpp        '#include "gui/widgets/Style.h"'
expect fail system/repair/Tools.cpp    '#include "system/HostServices.h"'
expect fail system/host/Probe.cpp      '#include "system/repair/Tools.h"'
expect fail system/process/Child.cpp   '#include "system/host/Probe.h"'
expect pass system/policy/File.cpp    '#include "system/policy/Other.h"'
expect fail system/policy/File.cpp    '#include "system/repair/Tools.h"'
expect fail system/repair/Tools.cpp   '#include "system/policy/File.h"'
expect fail system/process/Child.cpp   '#include "../repair/Tools.h"'

[ "$failures" -eq 0 ] && echo "every case as expected"
exit $((failures > 0))
