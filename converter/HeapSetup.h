#pragma once
// The converter runs once per book: it builds a few megabytes of trees and
// buffers, writes one file and exits. On virtual machines the first touch of
// each 4 KB page is a trap to the host that costs around ten microseconds,
// as much as the rest of the work on the page, so the heap is set up for
// few of them: one arena for every thread, grown in large steps, kept rather
// than returned to the system, and, beyond the few megabytes a small book
// needs, asked for 2 MB pages where the system gives them on request.

namespace vellumar::converter {

// Call first in main, before any thread starts. Changes only how memory is
// obtained; a system without large pages works as before.
void PrepareHeapForOneRun();

}  // namespace vellumar::converter
