#pragma once

// Everything of the core that the application uses.

#include "Tessamir/CoreShim.h"
#include "engine/ConfirmationText.h"
#include "engine/Inventory.h"
#include "engine/ReportText.h"
#include "engine/ProductMessages.h"
#include "engine/RepairPlan.h"
#include "engine/SideEffectNotes.h"
#include "system/HostServices.h"
#include "system/RepairApplicator.h"
#include "system/RepairSnapshot.h"
#include "system/SettingsOpener.h"
