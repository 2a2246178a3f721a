# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_UI_SOURCES
  Console/ConsoleView.h Console/ConsoleView.cpp
  Console/EndEventView.h Console/EndEventView.cpp
  Console/GuestCountView.h Console/GuestCountView.cpp
  Console/MixerFileDragSource.h Console/MixerFileDragSource.cpp
  Console/ModeToggleView.h Console/ModeToggleView.cpp
  Console/QueueRow.h Console/QueueRow.cpp
  Console/QueueRowControls.h Console/QueueRowControls.cpp
  Console/QueueRowHost.h
  Console/QueueRowList.h Console/QueueRowList.cpp
  Console/QueueView.h Console/QueueView.cpp
)
list(APPEND CRATEWISE_CORE_SOURCES
  Console/LiveRequestsHub.h
  Console/LiveRequestsHub.cpp
  Console/LiveEventFeed.h
  Console/LiveEventFeed.cpp
  Console/LiveEventRoad.h Console/LiveEventRoad.cpp
  Console/AudioReadyLedger.h Console/AudioReadyLedger.cpp
  Console/ConsoleActionQueue.h Console/ConsoleActionQueue.cpp
  Console/ConsoleQueueModel.h Console/ConsoleQueueModel.cpp
  Console/GuestCountDraft.h Console/GuestCountDraft.cpp
  Console/QueueAudioControl.h Console/QueueAudioControl.cpp
  Console/ConsoleRequestObserver.h Console/ConsoleRequestObserver.cpp
  Console/ConsoleSettingsKey.h Console/ConsoleSettingsKey.cpp
  Console/ConsoleSettingsWriter.h Console/ConsoleSettingsWriter.cpp
  Console/ConsoleViewModel.h Console/ConsoleViewModel.cpp
  Console/RequestNotificationService.h Console/RequestNotificationService.cpp
)
