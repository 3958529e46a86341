#pragma once

// Resources every program showing the wizard window carries: the dialog template and the icon.
#define IDD_WIZARD 102
#define IDI_WIZARD 101
