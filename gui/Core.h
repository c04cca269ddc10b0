#pragma once

// Everything of the core that the application uses.

#include "engine/text/ChangeText.h"
#include "engine/DiagnosisTask.h"
#include "engine/Election.h"
#include "engine/text/ConfirmationText.h"
#include "engine/Inventory.h"
#include "engine/text/ReportText.h"
#include "engine/text/ProductMessages.h"
#include "engine/RepairPlan.h"
#include "engine/text/ServingLine.h"
#include "engine/SideEffectNotes.h"
#include "engine/text/StateMarks.h"
#include "system/process/ChildGroups.h"
#include "system/repair/ChangeRunner.h"
#include "system/HostServices.h"
#include "system/repair/ListedRepairs.h"
#include "system/process/ProcessRunner.h"
#include "system/repair/RepairApplicator.h"
#include "system/repair/RepairSnapshot.h"
#include "system/host/SettingsOpener.h"
