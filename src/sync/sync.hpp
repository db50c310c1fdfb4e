#pragma once
// WebDAV cloud sync of a project folder: the records, the transport and the engine behind
// the command webdav_sync.
#include "sync/sync.address.hpp"
#include "sync/sync.engine.hpp"
#include "sync/sync.records.hpp"
#include "sync/sync.transport.hpp"
