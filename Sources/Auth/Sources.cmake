# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  Auth/AccountStore.h
  Auth/AccountStore.cpp
  Auth/AccountStoreError.h
  Auth/AccountStoreError.cpp
  Auth/KeyringNotice.h
  Auth/KeyringNotice.cpp
)

# The sign-in steps.
list(APPEND CRATEWISE_UI_SOURCES
  Auth/Steps/SignInAvatarButton.h Auth/Steps/SignInAvatarButton.cpp
  Auth/Steps/RequestCodeView.h Auth/Steps/RequestCodeView.cpp
  Auth/Steps/EnterCodeView.h Auth/Steps/EnterCodeView.cpp
  Auth/Steps/WelcomeNameView.h Auth/Steps/WelcomeNameView.cpp
)
# Sign-in links, and the sign-in flow.
list(APPEND CRATEWISE_CORE_SOURCES
  Auth/DeepLinkCode.h Auth/DeepLinkError.h
  Auth/DeepLinkParser.h Auth/DeepLinkParser.cpp
  Auth/DeepLinkRouter.h Auth/DeepLinkRouter.cpp
  Auth/SignInLinkPolicy.h Auth/SignInLinkPolicy.cpp
)
list(APPEND CRATEWISE_UI_SOURCES
  Auth/AuthFlowView.h Auth/AuthFlowView.cpp
)
