# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  Summary/SummaryViewModel.h Summary/SummaryViewModel.cpp
)
list(APPEND CRATEWISE_UI_SOURCES
  Summary/SummaryView.h Summary/SummaryView.cpp
  Summary/LazyRowColumn.h Summary/LazyRowColumn.cpp
  Summary/TableStepper.h Summary/TableStepper.cpp
)
