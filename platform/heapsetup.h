#pragma once

// Sets the heap up for the large name lists of a shoot folder. A scan of
// 100,000 files fills some 15 MB of fresh memory; on virtual machines every
// 4 KiB page of it costs a fault, which took longer than the scan's own work.
// Large blocks now come from the heap (and stay there for the next scan
// instead of going back to the system), and the heap asks for transparent
// huge pages where the system offers them on request. Call once at start-up.
void prepareHeapForLargeLists();
