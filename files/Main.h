#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/EventPump.h"

// Module Main: the shared path and file routines. Paths are plain strings; the
// path routines take the separator they recognise as a parameter, the native
// one by default, so that the same rules serve "\"-paths and "/"-paths.
namespace vellumar::Main {

inline constexpr char kNativeSeparator = '/';

// A pump that processes nothing, for callers without a window.
IEventPump& NoEvents();

// True when the modification time of `path` can be read (it exists and is
// reachable). Never raises.
bool FileExists(const std::string& path);

// Lets pending events run once, then deletes the file `path` as
// ForceDeleteFile does. Reports nothing, never raises.
void KillFile(const std::string& path, IEventPump& pump = NoEvents());

// Deletes `path` also when it is read-only. A file's own mode does not stop
// its deletion here; when its folder is this user's but not writable by them,
// the folder is made writable for the delete and its mode restored. Nothing
// else is changed. Raises on failure.
void ForceDeleteFile(const std::string& path);

// Removes the empty folder `path`; a folder that stays is not reported.
void RemoveFolder(const std::string& path);

// The text after the last separator (the whole path when there is none).
std::string FileNamePart(std::string_view path, char separator = kNativeSeparator);

// The text up to and including the last separator ("" when there is none).
std::string FolderPart(std::string_view path, char separator = kNativeSeparator);

// `name` without its last extension; a name whose only dot is its first
// character, or that has no dot, is returned unchanged.
std::string StripExtension(std::string_view name);

// Lets pending events run once; when no file `path` exists, writes `bytes` to
// it. The bytes go to a private ".part-" name beside it that is renamed into
// place without replacing (no hard link needed), so a crash never leaves a
// partial file under `path`, and an existing file (also one that appears
// meanwhile) is never touched. Partial copies left by writers that died are
// removed first. Raises on failure.
void WriteBytesIfMissing(std::span<const std::byte> bytes, const std::string& path,
                         IEventPump& pump = NoEvents());

// Deletes the folder `folder` (no trailing separator) with everything in it,
// depth first, read-only and hidden entries included. A symbolic link inside
// is removed as a link, never followed; a `folder` that is itself a link, or is
// no folder, is left alone. Entries that cannot be deleted stay silently;
// errors while listing or changing attributes are raised.
void DeleteFolderTree(const std::string& folder, IEventPump& pump = NoEvents());

// True when `path` names an existing folder (following links). Never raises.
bool IsFolder(const std::string& path);

// Collapses doubled separators in one left-to-right pass; a leading run of
// separators becomes exactly two (a network-share prefix).
std::string CollapseBackslashes(std::string_view path, char separator = kNativeSeparator);

// CollapseBackslashes for a path of this platform: a path that begins with
// exactly one separator (every absolute path here) keeps exactly one, since a
// leading pair has no meaning of its own on this platform.
std::string CollapsePath(std::string_view path, char separator = kNativeSeparator);

// `folder`, a separator and `name`, collapsed as CollapseBackslashes does,
// except at the start: a folder that begins with a single separator (every
// absolute path here) keeps a single one, since a leading pair has no meaning
// of its own on this platform; a folder that begins with a pair (a
// network-style "//server") keeps its pair.
std::string JoinPath(std::string_view folder, std::string_view name,
                     char separator = kNativeSeparator);

}  // namespace vellumar::Main
