// The options page.
#pragma once

void OPTIONS_ClearOpen();   // at start-up: the page is not open
