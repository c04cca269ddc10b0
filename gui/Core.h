#pragma once

// Everything of the core that the application uses.

#include "engine/ChangeText.h"
#include "engine/DiagnosisTask.h"
#include "engine/Election.h"
#include "engine/ConfirmationText.h"
#include "engine/Inventory.h"
#include "engine/ReportText.h"
#include "engine/ProductMessages.h"
#include "engine/RepairPlan.h"
#include "engine/ServingLine.h"
#include "engine/SideEffectNotes.h"
#include "engine/StateMarks.h"
#include "system/ChildGroups.h"
#include "system/ChangeRunner.h"
#include "system/HostServices.h"
#include "system/ListedRepairs.h"
#include "system/ProcessRunner.h"
#include "system/RepairApplicator.h"
#include "system/RepairSnapshot.h"
#include "system/SettingsOpener.h"
