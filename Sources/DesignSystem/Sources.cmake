# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_UI_SOURCES
  DesignSystem/Colors.h DesignSystem/Colors.cpp
  DesignSystem/Motion.h DesignSystem/Motion.cpp
  DesignSystem/CWFont.h DesignSystem/CWFont.cpp
  DesignSystem/CWIcon.h DesignSystem/CWIcon.cpp
  DesignSystem/CWShape.h DesignSystem/CWShape.cpp
  DesignSystem/PlainText.h DesignSystem/PlainText.cpp
  DesignSystem/ButtonStyles.h DesignSystem/ButtonStyles.cpp
  DesignSystem/RibbonGeometry.h DesignSystem/RibbonGeometry.cpp
  DesignSystem/Components/CWButton.h DesignSystem/Components/CWButton.cpp
  DesignSystem/Components/CWDismissButton.h DesignSystem/Components/CWDismissButton.cpp
  DesignSystem/Components/CWIconButton.h DesignSystem/Components/CWIconButton.cpp
  DesignSystem/Components/CWLazyRowList.h DesignSystem/Components/CWLazyRowList.cpp
  DesignSystem/Components/CWField.h DesignSystem/Components/CWField.cpp
  DesignSystem/Components/CWBrandMark.h DesignSystem/Components/CWBrandMark.cpp
  DesignSystem/Components/CWBrandLockup.h DesignSystem/Components/CWBrandLockup.cpp
  DesignSystem/Components/CWSectionTitle.h DesignSystem/Components/CWSectionTitle.cpp
  DesignSystem/Components/CWEmptyState.h DesignSystem/Components/CWEmptyState.cpp
  DesignSystem/Components/CWStatusLabel.h DesignSystem/Components/CWStatusLabel.cpp
  DesignSystem/Components/CWArtwork.h DesignSystem/Components/CWArtwork.cpp
  DesignSystem/Components/CWDivider.h DesignSystem/Components/CWDivider.cpp
  DesignSystem/Components/CWElidedLabel.h DesignSystem/Components/CWElidedLabel.cpp
  DesignSystem/Components/CWThemed.h
  DesignSystem/Components/CWHeader.h DesignSystem/Components/CWHeader.cpp
  DesignSystem/Components/CWLabel.h DesignSystem/Components/CWLabel.cpp
  DesignSystem/Components/CWSymbol.h DesignSystem/Components/CWSymbol.cpp
  DesignSystem/Components/CWPanel.h DesignSystem/Components/CWPanel.cpp
  DesignSystem/Components/CWSheet.h DesignSystem/Components/CWSheet.cpp
  DesignSystem/Components/CWLinkButton.h DesignSystem/Components/CWLinkButton.cpp
  DesignSystem/Components/CWSwitch.h DesignSystem/Components/CWSwitch.cpp
  DesignSystem/Components/CWBusyIndicator.h DesignSystem/Components/CWBusyIndicator.cpp
  DesignSystem/Components/AudioReactiveParticleField.h
  DesignSystem/Components/AudioReactiveParticleField.cpp
)

# The symbol icons: copied from the icon package into the resources folder.
include(${CMAKE_CURRENT_LIST_DIR}/SymbolIcons.cmake)
