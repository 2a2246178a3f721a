# Files of this area. CORE: no QtWidgets; UI: widgets.
list(APPEND CRATEWISE_CORE_SOURCES
  Auth/AccountSession.h
  Auth/AccountSession.cpp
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
