#pragma once
// The Firebird client layer: attachments, transactions, statements and services.
#include "fb/Attachment.h"
#include "fb/FbError.h"
#include "fb/Services.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
