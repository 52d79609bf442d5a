#pragma once
// The converter runs once per book: it builds a few megabytes of trees and
// buffers, writes one file and exits. On virtual machines the first touch of
// each 4 KB page is a trap to the host that costs around ten microseconds,
// as much as the rest of the work on the page, so the heap is set up for
// few of them: one arena for every thread, grown in large steps, kept rather
// than returned to the system, and, beyond the few megabytes a small book
// needs, asked for 2 MB pages where the system gives them on request. The
// small-paged start is made ready a stretch ahead of use, a few hundred
// pages in one call (about a tenth of the traps' cost).

namespace vellumar::converter {

// Call first in main, before any thread starts. Changes only how memory is
// obtained; a system without large pages works as before.
void PrepareHeapForOneRun();

// Makes the small pages just above the heap's top ready in one call, where
// touching them one by one would trap once each; at most 256 KB more is
// resident than without. A few microseconds: call it from the main thread
// at a steady pace, such as once a page of the book.
void KeepHeapAhead();

}  // namespace vellumar::converter
