#pragma once
// Every model record and enumeration with its JSON form.

#include "proto/error_json.h"
#include "proto/model_account.h"
#include "proto/model_env.h"
#include "proto/model_folder.h"
#include "proto/model_mail.h"
#include "proto/model_pane.h"
#include "proto/model_preset.h"
#include "proto/model_session.h"
#include "proto/model_snapshot.h"
#include "proto/model_target.h"
