#pragma once

#include <memory>

#include "engine/Diagnosis.h"
#include "engine/HostFiles.h"
#include "platform/SystemRoot.h"

namespace tessamir {

// The bundles' files under a system root: a listed path P is read at R + P.
std::shared_ptr<const BundleFiles> realBundleFiles(const SystemRoot& root);

// File types from the root's type catalog (the system's declarations and those of its
// apps); the diagnosed file itself is a path of this host, never re-rooted.
std::shared_ptr<const FileTypes> realFileTypes(const SystemRoot& root);

// The diagnosis host of a front end: its listing and probe, the root's files and types.
DiagnosisHost realDiagnosisHost(const SystemRoot& root, std::shared_ptr<ExtensionListing> listing,
                                std::shared_ptr<ActiveHandlerProbing> probe);

}  // namespace tessamir
